/*
 * Checks how DataWebView shows stored offline copies. Each test writes an HTML record into the
 * Archives folder, opens it in a shown view and waits for isLoading to turn false. It then checks
 * the web view's address and title, the overlay that covers the view, or the text shown in place
 * of a copy that cannot be opened. A loopback FakeServer counts every request the page makes, so a
 * test can prove that nothing but the copy's own files and remote images was fetched.
 * BrowserStandIn records what a click hands to the default browser, and evaluate reads page state
 * through a script world kept apart from the page's own.
 */
#include "FakeServer.h"
#include "TestEnvironment.h"
#include "TestImages.h"
#include "TestMain.h"
#include "views/AlertKeyboard.h"
#include "views/DataWebView.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

using orvel::test::FakeServer;
using orvel::test::pngBytes;

namespace {

// Writes bytes to path, creating any missing parent folders first. A failed QVERIFY returns from
// this helper only, so the caller goes on with the test already marked as failed.
void write(const QString &path, const QByteArray &bytes)
{
    // Needed for nested paths such as an images folder beside a copy, which does not exist until
    // its first file is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A stored copy the way the archive writes one: <uuid>.html in "Archives", images beside it.
ArchiveLink storedCopy(const QString &folder, const QByteArray &html, bool withContent = true)
{
    // A fresh upper-case UUID for each call, so copies written by different tests into the shared
    // Archives folder never overwrite one another.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".html");
    write(path, html);
    ArchiveLink link;
    // The record's id comes from a second UUID, so it never matches the file name: the view has to
    // find the file through dataURL.
    link.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    link.originalLinkId = QStringLiteral("7");
    link.title = QStringLiteral("Stored");
    // With withContent false the record has no HTML text and the view must read the file instead;
    // tests use this for older records and for records whose file is then removed or moved.
    if (withContent)
        link.content = QString::fromUtf8(html);
    // An absolute file URL. Tests compare the web view's url() against it to prove the view stayed
    // on the copy.
    link.dataURL = QUrl::fromLocalFile(path);
    link.url = QStringLiteral("https://example.org/article");
    link.dateAdded = QDateTime::currentDateTimeUtc();
    return link;
}

// An expression evaluated apart from the page's own scripts, which are off.
QVariant evaluate(QWebEngineView *view, const QString &script)
{
    // result stays an invalid QVariant if the callback never runs within the 5000 ms wait; toInt()
    // then gives 0, which the QTRY_ macros around this helper simply retry.
    QVariant result;
    bool done = false;
    // ApplicationWorld runs the expression apart from the page's scripts, so it still works when
    // scripts are switched off in the page's own world.
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 5000);
    return result;
}

// Takes what would go to the default browser.
class BrowserStandIn final : public QObject
{
    Q_OBJECT

public:
    // Registers this object's open slot for http, https, file and mailto. Any
    // QDesktopServices::openUrl call for those schemes is recorded in opened and nothing reaches a
    // real browser.
    BrowserStandIn()
    {
        for (const char *scheme : { "http", "https", "file", "mailto" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unregisters the same four schemes, so later tests in the process go back to the desktop's
    // own handlers.
    ~BrowserStandIn() override
    {
        for (const char *scheme : { "http", "https", "file", "mailto" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Every URL handed over, in call order. Tests compare it against the exact list they expect,
    // so a second open would fail them.
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

}

class TestDataWebView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // AlertKeyboard::instance() is called once before any view exists, so every DataWebView test
    // runs with that global event watch already in place.
    void initTestCase()
    {
        // The program watches the events of all its objects, QtWebEngine's among them, for the
        // keyboard of its alerts: the views are tried under that watch.
        AlertKeyboard::instance();
    }

    // One page holds three images and an inline script. The image beside the copy and the one on
    // the loopback server must load; the one elsewhere on disk must not; and the script must not
    // change the title.
    void showsStoredCopyWithItsImagesAndNoScripts()
    {
        FakeServer server;
        server.setPage("/remote.png", pngBytes(QSize(8, 8), Qt::blue), "image/png");
        const QString archives = DataWebView::archivesFolder();
        const QString outside = QString::fromLocal8Bit(orvel::test::testRoot()) + QStringLiteral("/outside.png");
        write(outside, pngBytes(QSize(8, 8), Qt::green));
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // The images folder is named after a separate UUID, not after the HTML file's. The local
        // image therefore loads only because it sits inside the Archives folder, under the copy's
        // own location.
        write(archives + QLatin1Char('/') + name + QStringLiteral("_images/local.png"), pngBytes(QSize(8, 8), Qt::red));
        const QByteArray html = "<html><head><title>Stored</title></head><body>"
                                "<img id=local src=\""
            + name.toUtf8()
            + "_images/local.png\">"
              "<img id=remote src=\""
            + server.url(QStringLiteral("/remote.png")).toEncoded()
            + "\">"
              "<img id=outside src=\""
            + QUrl::fromLocalFile(outside).toEncoded()
            + "\">"
              "<script>document.title = 'script ran';</script>"
              "</body></html>";
        ArchiveLink link = storedCopy(archives, html);

        DataWebView view(link);
        view.resize(640, 480);
        view.show();
        // Expected to be true right after show(), before the web view has started anything, since
        // the load is asked for on a later turn.
        QVERIFY(view.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        QCOMPARE(view.webView()->url(), link.dataURL);
        // The inline script would set the title to 'script ran'; a title that is still "Stored"
        // shows that the page's scripts did not run.
        QCOMPARE(view.webView()->title(), QStringLiteral("Stored"));

        // naturalWidth is 0 for an image that did not load and 8 for the 8×8 PNGs used here.
        auto loaded = [&](const char *id) {
            return evaluate(
                view.webView(), QStringLiteral("document.getElementById('%1').naturalWidth").arg(QLatin1String(id)))
                .toInt();
        };
        QTRY_COMPARE(loaded("local"), 8);
        QTRY_COMPARE(loaded("remote"), 8);
        // Exactly one request: the remote image is fetched once, not again by any later step.
        QCOMPARE(server.requestsTo("/remote.png").size(), 1);
        // Files beyond the copy's own folder stay unreadable.
        QCOMPARE(loaded("outside"), 0);
    }

    // Each row is one kind of element that asks for a remote resource; %1 is replaced by that
    // resource's address on the loopback server.
    void loadsNothingRemoteButImages_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QByteArray>("path");

        QTest::newRow("stylesheet") << QByteArray("<link rel=stylesheet href=\"%1\">") << QByteArray("/style.css");
        QTest::newRow("style import") << QByteArray("<style>@import url(\"%1\");</style>") << QByteArray("/import.css");
        QTest::newRow("frame") << QByteArray("<iframe src=\"%1\"></iframe>") << QByteArray("/frame.html");
        QTest::newRow("object") << QByteArray("<object data=\"%1\" type=\"text/html\"></object>")
                                << QByteArray("/object.html");
        QTest::newRow("embed") << QByteArray("<embed src=\"%1\" type=\"text/html\">") << QByteArray("/embed.html");
        QTest::newRow("font") << QByteArray("<style>@font-face{font-family:F;src:url(\"%1\")}"
                                            "p{font-family:F}</style><p>text</p>")
                              << QByteArray("/font.woff");
        QTest::newRow("video") << QByteArray("<video src=\"%1\" preload=auto autoplay></video>")
                               << QByteArray("/clip.webm");
        QTest::newRow("audio") << QByteArray("<audio src=\"%1\" preload=auto></audio>") << QByteArray("/sound.ogg");
        QTest::newRow("script") << QByteArray("<script src=\"%1\"></script>") << QByteArray("/script.js");
        QTest::newRow("prefetch") << QByteArray("<link rel=prefetch href=\"%1\">") << QByteArray("/next.html");
    }

    // A stored copy loads its own files and remote images; nothing else reaches the page's server.
    void loadsNothingRemoteButImages()
    {
        QFETCH(QByteArray, element);
        QFETCH(QByteArray, path);

        FakeServer server;
        server.setPage("/remote.png", pngBytes(QSize(8, 8), Qt::blue), "image/png");
        // Every path is served with a real body, so a request would succeed and be counted rather
        // than fail unseen.
        server.setPage(path, "body { background: red }", "text/css");
        const QByteArray address = server.url(QString::fromLatin1(path)).toEncoded();
        // element is copied before replace() because QByteArray::replace changes the array in
        // place.
        const QByteArray html = "<html><head><title>Stored</title>" + QByteArray(element).replace("%1", address)
            + "</head><body><img id=remote src=\"" + server.url(QStringLiteral("/remote.png")).toEncoded()
            + "\"></body></html>";
        ArchiveLink link = storedCopy(DataWebView::archivesFolder(), html);

        DataWebView view(link);
        view.resize(640, 480);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        // Waiting for the remote image first proves that remote loading works in this view. The
        // zero count below then means the element's request was held back, not that the page
        // fetched nothing at all.
        QTRY_COMPARE(
            evaluate(view.webView(), QStringLiteral("document.getElementById('remote').naturalWidth")).toInt(), 8);
        // Whatever the page asks for has been asked for by the time its load has ended.
        QTest::qWait(1000);
        // The loopback server recorded no request for the element's path.
        QCOMPARE(server.requestsTo(path).size(), 0);
        QCOMPARE(server.requestsTo("/remote.png").size(), 1);
        // For the frame and object rows this also shows that the top page was not replaced.
        QCOMPARE(view.webView()->url(), link.dataURL);
    }

    // click says whether the test clicks at (60, 60); opensOutside says whether exactly one URL,
    // the away page, must reach the browser handler.
    void navigationStaysOnTheCopy_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("opensOutside");

        // The link is drawn as a 200-pixel-high block from the top of the body, so the click point
        // (60, 60) lands on it.
        const QByteArray link = "<a id=link href=\"%1\" style=\"display:block;height:200px;background:#ccc\">away</a>";
        QTest::newRow("link the user follows") << link << true << true;
        QTest::newRow("link into a new window") << QByteArray(link).replace("<a ", "<a target=_blank ") << true << true;
        QTest::newRow("link to the top window") << QByteArray(link).replace("<a ", "<a target=_top ") << true << true;
        QTest::newRow("refresh to a remote page")
            << QByteArray("<meta http-equiv=refresh content=\"0;url=%1\"><p>refreshing</p>") << false << false;
        QTest::newRow("frame of a remote page") << QByteArray("<iframe src=\"%1\"></iframe>") << false << false;
        // %1 is replaced before the test's own substitution, so the away address never enters this
        // row; clicking must hand nothing to the browser.
        QTest::newRow("link to a local file")
            << QByteArray(link).replace("%1", "file:///etc/hostname") << true << false;
    }

    // Following a link hands a web address to the default browser; the copy stays in the view, and
    // what the page starts by itself opens nothing.
    void navigationStaysOnTheCopy()
    {
        QFETCH(QByteArray, html);
        QFETCH(bool, click);
        QFETCH(bool, opensOutside);

        FakeServer server;
        server.setPage("/away", "<html><head><title>Away</title></head><body>away</body></html>", "text/html");
        const QUrl away = server.url(QStringLiteral("/away"));
        ArchiveLink link = storedCopy(DataWebView::archivesFolder(),
            "<html><head><title>Stored</title></head><body>" + QByteArray(html).replace("%1", away.toEncoded())
                + "</body></html>");
        // Made before the view, so it is destroyed after it: the handlers stay registered for as
        // long as the view can open anything.
        BrowserStandIn browser;

        DataWebView view(link);
        view.resize(640, 480);
        view.show();
        // The click below is only delivered to an exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        QTRY_COMPARE(view.webView()->title(), QStringLiteral("Stored"));
        if (click) {
            // focusProxy() is the child widget that receives input for QWebEngineView, so
            // synthetic mouse events must go to it, not to the view.
            QWidget *surface = view.webView()->focusProxy();
            QVERIFY(surface);
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(60, 60));
        }
        if (opensOutside) {
            // Up to 15 s, since the click passes through the web engine before openUrl is called.
            QTRY_COMPARE_WITH_TIMEOUT(browser.opened, QList<QUrl> { away }, 15000);
        } else {
            // For rows that must open nothing, a fixed 1 s wait gives a late open time to show up
            // before the empty list is checked.
            QTest::qWait(1000);
            QCOMPARE(browser.opened, QList<QUrl>());
        }
        // A short wait so that a navigation started by the page would have changed url() and
        // title() before they are compared.
        QTest::qWait(300);
        QCOMPARE(view.webView()->url(), link.dataURL);
        QCOMPARE(view.webView()->title(), QStringLiteral("Stored"));
        // Neither a click nor the page itself made the view fetch the away address.
        QCOMPARE(server.requestsTo("/away").size(), 0);
    }

    // While a copy loads, one overlay covers the view and follows its size; it is gone once the
    // load has ended.
    void veilCoversTheViewUntilTheLoadEnds()
    {
        ArchiveLink link = storedCopy(DataWebView::archivesFolder(), "<html><body>copy</body></html>");
        DataWebView view(link);
        view.resize(300, 200);
        view.show();
        // Collects the visible direct children other than the web view, which here can only be the
        // overlay.
        auto overlays = [&] {
            QList<QWidget *> shown;
            for (QWidget *child : view.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child != view.webView() && child->isVisible())
                    shown.append(child);
            }
            return shown;
        };
        // The load starts on a later turn: until it has ended, the veil covers the whole view.
        QVERIFY(view.isLoading());
        QCOMPARE(overlays().size(), 1);
        // The overlay matches the view's whole rect, both at 300×200 and after the resize to
        // 400×250.
        QCOMPARE(overlays().constFirst()->geometry(), view.rect());
        view.resize(400, 250);
        QCOMPARE(overlays().constFirst()->geometry(), view.rect());

        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        QVERIFY(overlays().isEmpty());
    }

    // Five records that the view must refuse: a failed download, a record with no text and no
    // file, a file elsewhere, a dot-dot path leading out of Archives, and a link inside Archives
    // pointing out.
    void unloadableCopiesDropTheSpinner_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("failure record") << QStringLiteral("failed");
        QTest::newRow("no text and no file") << QStringLiteral("missing");
        QTest::newRow("file outside Archives") << QStringLiteral("outside");
        QTest::newRow("file outside Archives through a dot-dot path") << QStringLiteral("dotdot");
        QTest::newRow("link in Archives to a file outside") << QStringLiteral("link");
    }

    // Every kind must end with nothing loaded, the web view hidden, and an explanation that starts
    // with the fixed sentence.
    void unloadableCopiesDropTheSpinner()
    {
        QFETCH(QString, kind);
        const QString archives = DataWebView::archivesFolder();
        QDir().mkpath(archives);
        ArchiveLink link;
        if (kind == QLatin1String("failed")) {
            link.id = QStringLiteral("F");
            // A failure record points at about:blank. downloadFailed must be enough to refuse it,
            // whatever the address.
            link.dataURL = QUrl(QStringLiteral("about:blank"));
            link.downloadFailed = true;
        } else if (kind == QLatin1String("missing")) {
            link = storedCopy(archives, "<html></html>", false);
            // The record has no text and its file is removed, so there is nothing left to show.
            QFile::remove(link.dataURL.toLocalFile());
        } else if (kind == QLatin1String("outside")) {
            link = storedCopy(QString::fromLocal8Bit(orvel::test::testRoot()), "<html><body>x</body></html>");
        } else if (kind == QLatin1String("link")) {
            link = storedCopy(archives, "<html></html>", false);
            const QString outside = QString::fromLocal8Bit(orvel::test::testRoot()) + QStringLiteral("/linked.html");
            // The file is moved out and a link to it is left under the old name, so the path
            // inside Archives still exists.
            QVERIFY(QFile::rename(link.dataURL.toLocalFile(), outside));
            QVERIFY(QFile::link(outside, link.dataURL.toLocalFile()));
        } else {
            link = storedCopy(QString::fromLocal8Bit(orvel::test::testRoot()), "<html><body>x</body></html>");
            // The path from Archives to the file elsewhere starts with "../". Joined back onto
            // Archives, it names a real file whose written path begins inside Archives.
            const QString up = QDir(archives).relativeFilePath(link.dataURL.toLocalFile());
            QVERIFY(up.startsWith(QLatin1String("../")));
            link.dataURL = QUrl::fromLocalFile(archives + QLatin1Char('/') + up);
            QVERIFY(QFile::exists(link.dataURL.toLocalFile()));
        }
        DataWebView view(link);
        view.show();
        // Uses the default QTRY timeout, because a refused copy is expected to stop loading
        // without ever reaching the web engine.
        QTRY_VERIFY(!view.isLoading());
        QTest::qWait(300);
        // An empty URL: the web view never loaded the copy, nor anything else.
        QCOMPARE(view.webView()->url(), QUrl());
        // Said in place of the page.
        QVERIFY2(view.unavailableText().startsWith(QStringLiteral("This offline copy cannot be opened.")),
            qPrintable(view.unavailableText()));
        QVERIFY(!view.webView()->isVisible());
    }

    // A copy that cannot be opened, shown after one that could, says so: the view does not go on
    // showing the copy before under this one's title. The next copy that can be opened shows again.
    void copyThatCannotBeOpenedAfterAnotherSaysSo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file gone") << QStringLiteral("gone");
        QTest::newRow("file outside Archives") << QStringLiteral("outside");
    }

    // The view moves from a copy it can open to one it cannot and then to a third it can. The web
    // view must hide and come back, and the text must appear and clear.
    void copyThatCannotBeOpenedAfterAnotherSaysSo()
    {
        QFETCH(QString, kind);
        const QString archives = DataWebView::archivesFolder();
        const ArchiveLink first = storedCopy(archives, "<html><head><title>One</title></head><body>one</body></html>");
        ArchiveLink broken;
        if (kind == QLatin1String("gone")) {
            broken = storedCopy(archives, "<html><head><title>Two</title></head></html>");
            QVERIFY(QFile::remove(broken.dataURL.toLocalFile()));
        } else {
            broken = storedCopy(QString::fromLocal8Bit(orvel::test::testRoot()), "<html><body>x</body></html>");
        }
        const ArchiveLink third = storedCopy(archives, "<html><head><title>Three</title></head></html>");
        DataWebView view(first);
        view.resize(400, 300);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->title(), QStringLiteral("One"), 15000);
        QVERIFY(view.unavailableText().isEmpty());

        view.setArchiveLink(broken);
        // The page before goes; the view says why instead.
        QTRY_VERIFY(!view.webView()->isVisible());
        // Both rows expect the same message, whether the file was removed or lies outside
        // Archives.
        QCOMPARE(view.unavailableText(), QStringLiteral("This offline copy cannot be opened.\nIts file is gone."));
        QVERIFY(!view.isLoading());

        view.setArchiveLink(third);
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->title(), QStringLiteral("Three"), 15000);
        QVERIFY(view.unavailableText().isEmpty());
        // The third copy brings the web view back into sight and clears the message.
        QVERIFY(view.webView()->isVisible());
    }

    // A record holds the absolute path of the folder it was stored in. After the data folder
    // moved (a backup restored to another home), the copy opens from the current Archives folder.
    void copyOfAMovedDataFolderOpensFromTheArchivesFolder()
    {
        // dataURL is rewritten to the same file name under another home's Archives path. The view
        // must resolve the copy by its file name in the current Archives folder.
        const QString archives = DataWebView::archivesFolder();
        ArchiveLink link = storedCopy(archives, "<html><head><title>Moved</title></head><body>m</body></html>");
        const QString current = link.dataURL.toLocalFile();
        link.dataURL = QUrl::fromLocalFile(
            QStringLiteral("/home/before/.local/share/orvel/Archives/") + QFileInfo(current).fileName());
        DataWebView view(link);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        // Compared with the canonical path, because the Archives folder may be reached through
        // links that the web view's URL resolves.
        QCOMPARE(view.webView()->url(), QUrl::fromLocalFile(QFileInfo(current).canonicalFilePath()));
        QCOMPARE(view.webView()->title(), QStringLiteral("Moved"));
        QVERIFY(view.unavailableText().isEmpty());
    }

    // A record without its HTML text (an older kind of copy) is shown from its file when readable.
    void copyWithoutTextShowsItsFile()
    {
        // With withContent false the record carries no HTML, so the title can only come from the
        // file.
        ArchiveLink link = storedCopy(
            DataWebView::archivesFolder(), "<html><head><title>From file</title></head><body>f</body></html>", false);
        DataWebView view(link);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        QCOMPARE(view.webView()->url(), link.dataURL);
        QCOMPARE(view.webView()->title(), QStringLiteral("From file"));
    }

    // The overlay follows isLoading (see the test above); the second copy is expected to show its
    // title without isLoading being true once that title appears.
    void anotherCopyIsLoadedWithoutVeil()
    {
        const QString archives = DataWebView::archivesFolder();
        ArchiveLink first = storedCopy(archives, "<html><head><title>One</title></head></html>");
        ArchiveLink second = storedCopy(archives, "<html><head><title>Two</title></head></html>");
        DataWebView view(first);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        view.setArchiveLink(second);
        QTRY_COMPARE(view.webView()->title(), QStringLiteral("Two"));
        QVERIFY(!view.isLoading());
    }

    // A newer record of the copy shown (its title edited, say) names the same document: that is
    // not loaded again, which would take the reader back to the top. Another copy is loaded.
    void newerRecordOfTheCopyKeepsTheDocument()
    {
        const QString archives = DataWebView::archivesFolder();
        ArchiveLink first = storedCopy(archives, "<html><head><title>One</title></head></html>");
        ArchiveLink second = storedCopy(archives, "<html><head><title>Two</title></head></html>");
        DataWebView view(first);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        // The spy is made after the first load, so it counts only loads started from here on.
        QSignalSpy loads(view.webView(), &QWebEngineView::loadStarted);

        ArchiveLink renamed = first;
        renamed.title = QStringLiteral("Renamed");
        view.setArchiveLink(renamed);
        // The view takes the newer record at once, even though it loads nothing.
        QCOMPARE(view.archiveLink(), renamed);
        // A load would have started by now (it is asked for on the next turn).
        QVERIFY(!QTest::qWaitFor([&loads] { return !loads.isEmpty(); }, 2000));
        view.setArchiveLink(second);
        QTRY_COMPARE(view.webView()->title(), QStringLiteral("Two"));
        // Exactly one load, the one for the other copy.
        QCOMPARE(loads.count(), 1);
    }
};

ORVEL_TEST_MAIN(TestDataWebView)
#include "tst_datawebview.moc"
