/*
 * Tests ImageLocalizer against local HTTP servers: which image addresses it finds in HTML, which
 * file extension it picks, and how it downloads images, stores them under content-hash names and
 * rewrites the HTML to point at them. It also covers the size cap and how many downloads run at
 * once. FakeServer serves pages and records requests, and StallingServer sends part of a body and
 * then goes silent. Each test starts from a fresh temporary directory made in init, and localize
 * blocks on the asynchronous localizeImages task. The expected names and paths are rebuilt from
 * the served bytes with hashName and localPath.
 */
#include "FakeServer.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "archive/ImageLocalizer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using orvel::test::FakeServer;
using orvel::test::ScriptedResponse;
using orvel::test::waitForTask;

namespace {

// The identifier passed to localizeImages; the images folder name and the expected relative paths
// are both built by appending "_images" to it.
const QString fileId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// Expected stored file name: the lowercase hex SHA-256 of the bytes, a dot, then the extension.
// The name depends only on the contents, so two addresses serving the same bytes expect the same
// name.
QString hashName(const QByteArray &bytes, const QString &extension)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + u'.' + extension;
}

// Absolute URL of the fake server for a path and query, as it will be written into the HTML.
QString address(const FakeServer &server, const QString &pathAndQuery)
{
    return server.url(pathAndQuery).toString();
}

// Answers every request with a head that promises more than the cap, or none at all, sends part
// of a body and then keeps the connection open without sending more: a client that waited for
// the whole body would sit there until its time-out.
class StallingServer final : public QObject
{
public:
    // If listen fails, QVERIFY records the failure and returns from the constructor, so no
    // connection handling is set up.
    StallingServer(QByteArray head, qsizetype bodyBytes)
        : m_head(std::move(head))
        , m_bodyBytes(bodyBytes)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal may cover more than
            // one socket.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Responds only once a chunk read from the socket holds the blank line that
                    // ends the request head. The "answered" property keeps later reads on the same
                    // socket from sending a second response.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(m_head);
                    // The socket is never closed after this, so the client sees neither the end of
                    // the body nor the end of the connection.
                    socket->write(QByteArray(m_bodyBytes, 'x'));
                });
            }
        });
    }

    // The path is fixed to /big.png because the server answers any path the same way.
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/big.png").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_head;
    qsizetype m_bodyBytes;
};

}

class TestImageLocalizer : public QObject
{
    Q_OBJECT

private:
    // Replaced in init before each test, which deletes the previous temporary directory and gives
    // every test an empty one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path: init does not create this folder, and several tests check that it still does
    // not exist afterwards.
    QString m_imagesFolder;

    // Runs localizeImages to completion. A task that did not finish yields a marker string, so the
    // comparison fails visibly instead of dereferencing an empty value.
    QString localize(const QString &html)
    {
        const auto outcome = waitForTask(ImageLocalizer::localizeImages(html, m_imagesFolder, fileId));
        if (!outcome.succeeded())
            return QStringLiteral("<did not finish>");
        return *outcome.value;
    }

    // The relative form that appears in the rewritten HTML, "<fileId>_images/<name>", not the
    // absolute path in the temporary directory.
    QString localPath(const QString &name) const { return fileId + QStringLiteral("_images/") + name; }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_imagesFolder = m_dir->filePath(fileId + QStringLiteral("_images"));
    }

    // The rows pin down the extraction rules. Only double-quoted src or data-src on img tags
    // count, with tag and attribute matched in any case and spaces allowed around the equals sign.
    // Only absolute http or https addresses with a lowercase scheme are accepted.
    void sourceAddresses_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("plain") << R"(<p><img src="https://x.test/a.png"></p>)"
                               << QStringList { "https://x.test/a.png" };
        QTest::newRow("capitals") << R"(<IMG ALT="a" SRC = "http://x.test/a.png">)"
                                  << QStringList { "http://x.test/a.png" };
        QTest::newRow("single quotes") << R"(<img src='https://x.test/a.png'>)" << QStringList {};
        QTest::newRow("unquoted") << R"(<img src=https://x.test/a.png>)" << QStringList {};
        // With both attributes present, only the data-src address is taken and the src one is
        // dropped.
        QTest::newRow("data-src before src") << R"(<img data-src="https://x.test/lazy.png" src="https://x.test/a.png">)"
                                             << QStringList { "https://x.test/lazy.png" };
        QTest::newRow("srcset never") << R"(<img srcset="https://x.test/2x.png 2x">)" << QStringList {};
        // Relative, protocol-relative, data and upper-case-scheme addresses all yield nothing.
        QTest::newRow("relative, protocol-relative, data, capital scheme")
            << R"(<img src="/a.png"><img src="//x.test/b.png"><img src="data:image/png;base64,AA"><img src="HTTPS://x.test/c.png">)"
            << QStringList {};
        // Duplicates are kept once, in order of first appearance: b, a, b gives b, a.
        QTest::newRow("repeated once, in order")
            << R"(<img src="https://x.test/b.png"><img src="https://x.test/a.png"><img src="https://x.test/b.png">)"
            << QStringList { "https://x.test/b.png", "https://x.test/a.png" };
        QTest::newRow("not an img tag") << R"(<image src="https://x.test/a.png"><a href="https://x.test/b.png">)"
                                        << QStringList {};
    }

    void sourceAddresses()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, expected);
        QCOMPARE(ImageLocalizer::sourceAddresses(html), expected);
    }

    // A listed MIME type wins over the URL suffix in any letter case: the svg row gives "svg" for
    // a ".png" address. "image/jpeg" maps to "jpg". Without a listed type, a known image suffix is
    // taken from the URL path in lowercase, ignoring the query; otherwise the result is "jpg".
    void fileExtension_data()
    {
        QTest::addColumn<std::optional<QString>>("mimeType");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");

        using Mime = std::optional<QString>;
        QTest::newRow("jpeg") << Mime("image/jpeg") << "https://x.test/a"
                              << "jpg";
        QTest::newRow("png upper case") << Mime("IMAGE/PNG") << "https://x.test/a"
                                        << "png";
        QTest::newRow("gif") << Mime("image/gif") << "https://x.test/a"
                             << "gif";
        QTest::newRow("webp") << Mime("image/webp") << "https://x.test/a"
                              << "webp";
        QTest::newRow("svg") << Mime("image/svg+xml") << "https://x.test/a.png"
                             << "svg";
        QTest::newRow("avif") << Mime("image/avif") << "https://x.test/a"
                              << "avif";
        QTest::newRow("no type, .PNG") << Mime() << "https://x.test/a.PNG"
                                       << "png";
        QTest::newRow("no type, .jpeg with query") << Mime() << "https://x.test/a.jpeg?w=2"
                                                   << "jpeg";
        // The suffix ".bmp" is not taken, so an unlisted type with that suffix falls back to
        // "jpg". A ".gif" suffix under an unlisted type is taken.
        QTest::newRow("unlisted type, .bmp") << Mime("image/bmp") << "https://x.test/a.bmp"
                                             << "jpg";
        QTest::newRow("unlisted type, .gif") << Mime("application/octet-stream") << "https://x.test/a.gif"
                                             << "gif";
        QTest::newRow("no extension") << Mime() << "https://x.test/image"
                                      << "jpg";
    }

    void fileExtension()
    {
        QFETCH(std::optional<QString>, mimeType);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(ImageLocalizer::fileExtension(mimeType, QUrl(url)), expected);
    }

    // The address appears four times, including once in an href and once as plain text. It must be
    // fetched once, and every occurrence must be replaced, not only the img sources.
    void repeatedAddressFetchedOnceAndReplacedEverywhere()
    {
        FakeServer server;
        const QByteArray png = "png bytes";
        server.setPage("/a.png", png, "image/png");
        const QString a = address(server, QStringLiteral("/a.png"));
        const QString html
            = QStringLiteral(R"(<img src="%1"><p><img src="%1"></p><img src="%1"><a href="%1">%1</a>)").arg(a);

        const QString result = localize(html);

        QCOMPARE(server.requestsTo("/a.png").size(), 1);
        const QString local = localPath(hashName(png, QStringLiteral("png")));
        QCOMPARE(result,
            QStringLiteral(R"(<img src="%1"><p><img src="%1"></p><img src="%1"><a href="%1">%1</a>)").arg(local));
        QFile stored(QDir(m_imagesFolder).filePath(hashName(png, QStringLiteral("png"))));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), png);
    }

    // The HTML holds "&amp;". The request must go out with a plain "&", while the replacement must
    // match the text as written, entity and all.
    void encodedAmpersandFetchedDecodedAndReplacedAsWritten()
    {
        FakeServer server;
        server.setPage("/img?a=1&b=2", "bytes", "image/gif");
        const QString written = address(server, QStringLiteral("/img?a=1&amp;b=2"));

        const QString result = localize(QStringLiteral(R"(<img src="%1">)").arg(written));

        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().target, QByteArray("/img?a=1&b=2"));
        QCOMPARE(result, QStringLiteral(R"(<img src="%1">)").arg(localPath(hashName("bytes", QStringLiteral("gif")))));
    }

    // Two addresses serving equal bytes share one hash name, so the folder ends up with exactly
    // one file and both tags point to it.
    void identicalBytesShareOneFile()
    {
        FakeServer server;
        server.setPage("/a.png", "same", "image/png");
        server.setPage("/b.png", "same", "image/png");
        const QString html
            = QStringLiteral(R"(<img src="%1"><img src="%2">)")
                  .arg(address(server, QStringLiteral("/a.png")), address(server, QStringLiteral("/b.png")));

        const QString result = localize(html);

        const QString local = localPath(hashName("same", QStringLiteral("png")));
        QCOMPARE(result, QStringLiteral(R"(<img src="%1"><img src="%1">)").arg(local));
        QCOMPARE(QDir(m_imagesFolder).entryList(QDir::Files), QStringList { hashName("same", QStringLiteral("png")) });
    }

    // A file already carrying the hash name of the downloaded bytes is kept as it is. Its
    // different contents survive, and the HTML still points at it.
    void existingFileIsReused()
    {
        FakeServer server;
        server.setPage("/a.png", "new bytes", "image/png");
        const QString name = hashName("new bytes", QStringLiteral("png"));
        QVERIFY(QDir().mkpath(m_imagesFolder));
        QFile existing(QDir(m_imagesFolder).filePath(name));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("written earlier");
        existing.close();

        const QString result
            = localize(QStringLiteral(R"(<img src="%1">)").arg(address(server, QStringLiteral("/a.png"))));

        QCOMPARE(result, QStringLiteral(R"(<img src="%1">)").arg(localPath(name)));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("written earlier"));
    }

    // One address is the beginning of another; whichever of them is stored, the other is never cut
    // into.
    void addressThatBeginsAnother_data()
    {
        QTest::addColumn<bool>("shortStored");
        QTest::addColumn<bool>("longStored");

        QTest::newRow("both stored") << true << true;
        QTest::newRow("only the short one") << true << false;
        QTest::newRow("only the long one") << false << true;
    }

    void addressThatBeginsAnother()
    {
        QFETCH(bool, shortStored);
        QFETCH(bool, longStored);

        FakeServer server;
        if (shortStored)
            server.setPage("/a.png", "short", "image/png");
        if (longStored)
            server.setPage("/a.png?w=2", "long", "image/png");
        else // a page at a path answers any query too
            server.script("GET", "/a.png?w=2", ScriptedResponse::html(404, "no"));
        const QString shortAddress = address(server, QStringLiteral("/a.png"));
        const QString longAddress = address(server, QStringLiteral("/a.png?w=2"));
        // The long one first, so that replacing in order of appearance would go wrong as well.
        const QString html = QStringLiteral(R"(<img src="%1"><img src="%2"> %1 %2)").arg(longAddress, shortAddress);

        const QString result = localize(html);

        // An address that was not stored stays exactly as written.
        const QString shortResult = shortStored ? localPath(hashName("short", QStringLiteral("png"))) : shortAddress;
        const QString longResult = longStored ? localPath(hashName("long", QStringLiteral("png"))) : longAddress;
        // The plain-text copies after the tags are checked too, so a replacement of the short
        // address must not eat into the long one.
        QCOMPARE(result, QStringLiteral(R"(<img src="%1"><img src="%2"> %1 %2)").arg(longResult, shortResult));
    }

    // Hundreds of long addresses, some of them the beginning of another: every one is replaced,
    // the longest at each place.
    void manyLongAddresses_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");

        QTest::newRow("a few short ones") << 4 << 20;
        QTest::newRow("600 of 300 characters") << 600 << 300;
        QTest::newRow("1,500 of 1,000 characters") << 1500 << 1000;
    }

    // Calls replaceAddresses directly with a prepared table, so no network is involved. With 1,500
    // images, the 750 even ones also get a "?w=2" address, giving 2,250 addresses of about 1,030
    // characters each.
    void manyLongAddresses()
    {
        QFETCH(int, count);
        QFETCH(int, length);

        QStringList addresses;
        QHash<QString, QString> replacements;
        QString html;
        QString expected;
        const QString stem = QStringLiteral("https://images.example.org/") + QString(length, u'p');
        for (int i = 0; i < count; ++i) {
            // For example, i = 0 gives stem + "/0.png", and its longer form is stem +
            // "/0.png?w=2".
            const QString image = stem + QStringLiteral("/%1.png").arg(i);
            // Every other one has a longer address that begins with it, written first.
            if (i % 2 == 0) {
                const QString wider = image + QStringLiteral("?w=2");
                addresses.append(wider);
                replacements.insert(wider, QStringLiteral("local/%1-wide.png").arg(i));
                html += QStringLiteral(R"(<img src="%1">)").arg(wider);
                expected += QStringLiteral(R"(<img src="local/%1-wide.png">)").arg(i);
            }
            addresses.append(image);
            replacements.insert(image, QStringLiteral("local/%1.png").arg(i));
            html += QStringLiteral(R"(<p><img src="%1"></p>)").arg(image);
            expected += QStringLiteral(R"(<p><img src="local/%1.png"></p>)").arg(i);
        }

        // In the list, each longer address comes before the address it begins with, matching the
        // order in the HTML.
        QCOMPARE(ImageLocalizer::replaceAddresses(html, addresses, replacements), expected);
    }

    void failedDownloadsLeaveHtmlAndNoFolder_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops

        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("dropped connection") << 0;
    }

    void failedDownloadsLeaveHtmlAndNoFolder()
    {
        QFETCH(int, status);

        FakeServer server;
        // A status of 0 selects a dropped connection instead of an HTTP error answer.
        ScriptedResponse response = status ? ScriptedResponse::html(status, "no") : ScriptedResponse::dropConnection();
        response.sticky = true;
        server.script("GET", "/a.png", response);
        server.script("GET", "/b.png", response);
        const QString html
            = QStringLiteral(R"(<img src="%1"><img src="%2">)")
                  .arg(address(server, QStringLiteral("/a.png")), address(server, QStringLiteral("/b.png")));

        // When no download succeeds, the HTML comes back unchanged and the images folder is never
        // created.
        QCOMPARE(localize(html), html);
        QVERIFY(!QFileInfo::exists(m_imagesFolder));
    }

    void nothingToFetchMakesNoFolder()
    {
        // Only a relative address, so nothing is fetched and no folder appears.
        const QString html = QStringLiteral(R"(<img src="/relative.png"><p>text</p>)");
        QCOMPARE(localize(html), html);
        QVERIFY(!QFileInfo::exists(m_imagesFolder));
    }

    void sizeCap_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("stored");

        // Boundary check: a body of exactly maximumImageBytes is stored, and one byte more is
        // rejected with the HTML and folder left as they were.
        QTest::newRow("exactly the cap") << qsizetype(ImageLocalizer::maximumImageBytes) << true;
        QTest::newRow("one byte more") << qsizetype(ImageLocalizer::maximumImageBytes + 1) << false;
    }

    void sizeCap()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, stored);

        FakeServer server;
        const QByteArray bytes(size, 'i');
        server.setPage("/big.png", bytes, "image/png");
        const QString html = QStringLiteral(R"(<img src="%1">)").arg(address(server, QStringLiteral("/big.png")));

        const QString result = localize(html);

        if (stored) {
            QCOMPARE(
                result, QStringLiteral(R"(<img src="%1">)").arg(localPath(hashName(bytes, QStringLiteral("png")))));
            // The stored file holds the whole body: its size equals the served size.
            QCOMPARE(QFileInfo(QDir(m_imagesFolder).filePath(hashName(bytes, QStringLiteral("png")))).size(), size);
        } else {
            QCOMPARE(result, html);
            QVERIFY(!QFileInfo::exists(m_imagesFolder));
        }
    }

    // A body over the cap is given up while it arrives, not after it has arrived whole.
    void oversizedBodyStopsEarly_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qsizetype>("sentBytes");

        // The announced 50,000,000 bytes exceed the cap while only 1,000 arrive, so only the
        // header can trigger the rejection.
        QTest::newRow("announced length over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 50000000\r\n\r\n")
            << qsizetype(1000);
        // No length is announced and 500,000 bytes past the cap are sent before the stall, so the
        // rejection has to come from counting the bytes received.
        QTest::newRow("unannounced body over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n")
            << qsizetype(ImageLocalizer::maximumImageBytes + 500'000);
    }

    void oversizedBodyStopsEarly()
    {
        QFETCH(QByteArray, head);
        QFETCH(qsizetype, sentBytes);

        StallingServer server(head, sentBytes);
        // The server never ends the body and the download's own deadline is far beyond the wait:
        // only stopping at the cap finishes it in time.
        static_assert(ImageLocalizer::imageDeadline > std::chrono::seconds(15));
        const auto outcome
            = waitForTask(ImageLocalizer::downloadImage(server.address(), m_imagesFolder), std::chrono::seconds(15));
        QVERIFY2(outcome.succeeded(), "the download waited for a body it was never going to keep");
        // Success with an empty optional means the download ended on its own and reported that no
        // file was kept.
        QCOMPARE(*outcome.value, std::nullopt);
    }

    void atMostSixDownloadsAtOnce()
    {
        // Seven hosts, so that no per-host connection limit of the network access does the limiting.
        std::vector<std::unique_ptr<FakeServer>> servers;
        QStringList tags;
        for (int i = 0; i < 7; ++i) {
            auto server = std::make_unique<FakeServer>();
            server->setPage("/img.png", QByteArray("image ") + QByteArray::number(i), "image/png");
            // Each request is held until released. The final checks for every hashed name show
            // that a released request is answered with the page set just above.
            ScriptedResponse hold = ScriptedResponse::holdUntilReleased();
            server->script("GET", "/img.png", hold);
            tags.append(QStringLiteral(R"(<img src="%1">)").arg(address(*server, QStringLiteral("/img.png"))));
            servers.push_back(std::move(server));
        }
        const auto requested = [&servers] {
            int count = 0;
            for (const auto &server : servers)
                count += int(server->requestsTo("/img.png").size());
            return count;
        };

        // Shared so the callback's copy and the test see the same slot; it is filled only when the
        // task finishes.
        auto outcome = std::make_shared<std::optional<QString>>();
        QCoro::connect(ImageLocalizer::localizeImages(tags.join(QString()), m_imagesFolder, fileId), this,
            [outcome](const QString &result) { *outcome = result; });

        QTRY_COMPARE(requested(), 6);
        // The pause shows that a seventh request is being held back, not merely running late.
        QTest::qWait(200);
        QCOMPARE(requested(), 6);
        FakeServer *first = nullptr;
        for (const auto &server : servers) {
            if (server->heldCount() > 0) {
                first = server.get();
                break;
            }
        }
        QVERIFY(first);
        // Exactly one request was held on that server. Releasing it frees one slot, which should
        // let the seventh download begin.
        QCOMPARE(first->releaseHeld(), 1);
        QTRY_COMPARE(requested(), 7);

        for (const auto &server : servers)
            server->releaseHeld();
        QTRY_VERIFY(outcome->has_value());
        // Every one of the seven images must end up in the result under its own hash name.
        for (int i = 0; i < 7; ++i) {
            const QString name = hashName(QByteArray("image ") + QByteArray::number(i), QStringLiteral("png"));
            QVERIFY2(outcome->value().contains(localPath(name)), qPrintable(name));
        }
    }
};

// Runs the test class without a GUI application.
ORVEL_TEST_GUILESS_MAIN(TestImageLocalizer)
#include "tst_imagelocalizer.moc"
