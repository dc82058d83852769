/*
 * Checks that PreviewImageLoader fetches a web image once, keeps it scaled down, remembers
 * failures and refuses addresses that are not web addresses. Each test serves its answers from a
 * local FakeServer, watches the loader's imageLoaded and imageFailed signals with a QSignalSpy,
 * and then asks the server how often the address was really requested. The loader reports its
 * state through image(), which stays empty until a load succeeds, and hasFailed(), which separates
 * a failed address from one still on its way.
 */
#include "FakeServer.h"
#include "TestImages.h"
#include "TestMain.h"
#include "platform/PreviewImageLoader.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using orvel::test::FakeServer;
using orvel::test::pngBytes;
using orvel::test::ScriptedResponse;

class TestPreviewImageLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAndKeepsAScaledImage();
    void failuresKeepThePlaceholder_data();
    void failuresKeepThePlaceholder();
    void nonWebAddressesAreNeverFetched_data();
    void nonWebAddressesAreNeverFetched();
};

void TestPreviewImageLoader::loadsAndKeepsAScaledImage()
{
    FakeServer server;
    server.setPage("/big.png", pngBytes(QSize(600, 300), Qt::blue), "image/png");
    PreviewImageLoader loader;
    QSignalSpy loaded(&loader, &PreviewImageLoader::imageLoaded);
    const QUrl url = server.url(QStringLiteral("/big.png"));

    // The second request comes while the first fetch is still running, so it must not start
    // another fetch; QTRY_COMPARE then spins the event loop until the single load has ended.
    loader.request(url);
    loader.request(url); // on its way: not asked twice
    QTRY_COMPARE(loaded.size(), 1);
    const std::optional<QImage> image = loader.image(url);
    QVERIFY(image);
    // Scaled to fill the kept square, not stored at full size.
    QCOMPARE(image->height(), PreviewImageLoader::keptSide);
    // The 600 × 300 source is scaled until its short side equals keptSide, and the 2:1 ratio is
    // kept: with a keptSide of k the kept image is 2k × k.
    QCOMPARE(image->width(), 2 * PreviewImageLoader::keptSide);
    QCOMPARE(image->pixelColor(10, 10), QColor(Qt::blue));

    // Once the image is kept, a new request is answered from it; the short wait gives any stray
    // fetch time to reach the server before the count is taken.
    loader.request(url);
    QTest::qWait(50);
    QCOMPARE(server.requestsTo("/big.png").size(), 1);
}

void TestPreviewImageLoader::failuresKeepThePlaceholder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("maxBytes");

    const QByteArray image = pngBytes(QSize(40, 40), Qt::green);
    // The 404 row sends a valid PNG, so the status alone must cause the failure; the cap row
    // allows one byte less than that same PNG, so its size is the only fault.
    QTest::newRow("not found") << image << 404 << PreviewImageLoader::defaultMaxBytes;
    QTest::newRow("not an image") << QByteArray("<html>nope</html>") << 200 << PreviewImageLoader::defaultMaxBytes;
    QTest::newRow("over the cap") << image << 200 << image.size() - 1;
}

void TestPreviewImageLoader::failuresKeepThePlaceholder()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(qsizetype, maxBytes);

    FakeServer server;
    ScriptedResponse response;
    response.status = status;
    response.body = body;
    response.contentType = "image/png";
    response.sticky = true;
    server.script("GET", "/p.png", response);
    PreviewImageLoader loader;
    // The cap is set before the request so that it applies to this fetch.
    loader.setMaxBytes(maxBytes);
    QSignalSpy failed(&loader, &PreviewImageLoader::imageFailed);
    const QUrl url = server.url(QStringLiteral("/p.png"));

    loader.request(url);
    QTRY_COMPARE(failed.size(), 1);
    // A failed address has no image, but hasFailed() still tells it apart from one that has not
    // loaded yet.
    QVERIFY(!loader.image(url));
    QVERIFY(loader.hasFailed(url));
    // A failed address is not asked again on the next paint.
    loader.request(url);
    QTest::qWait(50);
    QCOMPARE(server.requestsTo("/p.png").size(), 1);
}

void TestPreviewImageLoader::nonWebAddressesAreNeverFetched_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("file") << QUrl::fromLocalFile(QStringLiteral("/etc/passwd"));
    QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/a.png"));
    QTest::newRow("data") << QUrl(QStringLiteral("data:image/png;base64,AAAA"));
    // An http scheme with an empty host is refused like the other schemes.
    QTest::newRow("no host") << QUrl(QStringLiteral("http:///a.png"));
}

void TestPreviewImageLoader::nonWebAddressesAreNeverFetched()
{
    QFETCH(QUrl, url);
    PreviewImageLoader loader;
    QSignalSpy failed(&loader, &PreviewImageLoader::imageFailed);
    loader.request(url);
    // No event loop runs between request() and this check, so the failure must be signalled before
    // request() returns, without any fetch.
    QCOMPARE(failed.size(), 1);
    QVERIFY(!loader.image(url));
}

ORVEL_TEST_MAIN(TestPreviewImageLoader)
#include "tst_previewimageloader.moc"
