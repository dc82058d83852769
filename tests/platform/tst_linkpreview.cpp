/*
 * Tests LinkPreview in two ways: title extraction from raw HTML bytes, and the asynchronous
 * fetchTitle against a real HTTP server on loopback. PageServer answers each request path with a
 * scripted behaviour and records the paths asked for and the disconnects, which lets tests check
 * redirects, retries and that the client hangs up after maxPageBytes. fetchTitle returns a QCoro
 * task, which orvel::test::waitForTask drives to an outcome holding either the value or a thrown
 * NetworkError. The title rows fix precedence: <title> over og:title, a header charset over a meta
 * charset, and no title for binary or non-HTML bodies.
 */
#include "platform/LinkPreview.h"

#include "TaskWait.h"
#include "TestMain.h"
#include "model/OrvelError.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Builds a complete HTTP/1.1 reply. Each header passed in must end in \r\n because it is joined
// straight onto Content-Length. For example, response(404, {}, {}) gives the status line,
// "Content-Length: 0", "Connection: close" and a blank line.
QByteArray response(int status, const QByteArray &headers, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n" + headers
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A loopback HTTP server that answers each path with a scripted behaviour and records the paths
// asked for.
class PageServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageServer)

public:
    using Behaviour = std::function<void(QTcpSocket *)>;

    PageServer()
    {
        // A socket can deliver one request over several readyRead signals, so readRequest gathers
        // the bytes. Each socket is parented to the server and goes away with it.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readRequest(socket); });
                // Counts client hang-ups across all connections; readsNoMoreThanTheCap waits for
                // this count to reach one.
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_disconnects; });
            }
        });
        // Port 0 lets the system choose a free port, which url then reads back.
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Inserting again for the same path replaces the earlier behaviour.
    void on(const QByteArray &path, Behaviour behaviour) { m_routes.insert(path, std::move(behaviour)); }
    void answer(const QByteArray &path, const QByteArray &raw)
    {
        on(path, [raw](QTcpSocket *socket) {
            socket->write(raw);
            socket->disconnectFromHost();
        });
    }
    QByteArrayList requested() const { return m_requested; }
    int disconnects() const { return m_disconnects; }

private:
    // Keeps the partial request in a dynamic property until the blank line \r\n\r\n arrives, then
    // marks the socket answered so later bytes trigger no second reply. Only one request per
    // connection is served.
    void readRequest(QTcpSocket *socket)
    {
        if (socket->property("answered").toBool())
            return;
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        socket->setProperty("answered", true);
        // The path is the second space-separated field of the request line and includes the query.
        // For example, "GET /new?x=1 HTTP/1.1" gives "/new?x=1", which is why routes are keyed
        // with their query.
        const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
        // Paths are recorded before routing, so unknown paths answered with 404 still appear in
        // requested().
        m_requested.append(path);
        const auto behaviour = m_routes.constFind(path);
        if (behaviour == m_routes.constEnd()) {
            socket->write(response(404, {}, {}));
            socket->disconnectFromHost();
            return;
        }
        (*behaviour)(socket);
    }

    QTcpServer m_server;
    QHash<QByteArray, Behaviour> m_routes;
    QByteArrayList m_requested;
    int m_disconnects = 0;
};

// Keeps writing filler after the first bytes for as long as the client reads.
void stream(QTcpSocket *socket, const QByteArray &first, const QByteArray &filler)
{
    // Sends headers without Content-Length, so the body only ends when the connection closes.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + first);
    // Makes a chunk of at least 64 KiB. For the 28-byte "<p>filler filler filler</p>\n", 65536/28
    // = 2340, plus one gives 2341 copies, or 65548 bytes.
    const QByteArray chunk = filler.repeated(64 * 1024 / filler.size() + 1);
    auto refill = [socket, chunk] {
        // Keeps up to about 256 KiB queued while connected. Re-run on every bytesWritten, it keeps
        // pace with the reader and stops once the client disconnects.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
            socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

}

class TestLinkPreview final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleFromHtml_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("contentType");
        // Null means the page has no title. An empty but present title would be a different
        // result.
        QTest::addColumn<QString>("title"); // null: none

        const QByteArray html = "text/html";
        QTest::newRow("title in head") << QByteArray("<html><head><title>Hello</title></head><body>x</body></html>")
                                       << html << "Hello";
        QTest::newRow("whitespace collapsed and trimmed")
            << QByteArray("<title>\n   Hello \t\n  World  </title>") << html << "Hello World";
        QTest::newRow("entities") << QByteArray("<title>Tom &amp; Jerry &ndash; &#x263A;</title>") << html
                                  << QString::fromUtf8("Tom & Jerry – ☺");
        QTest::newRow("first title wins") << QByteArray("<title>One</title><title>Two</title>") << html << "One";
        QTest::newRow("page cut off inside the title") << QByteArray("<html><head><title>Cut off") << html << "Cut off";
        QTest::newRow("og:title without title")
            << QByteArray("<head><meta property=\"og:title\" content=\" Open \n Graph \"></head>") << html
            << "Open Graph";
        QTest::newRow("og:title given as name")
            << QByteArray("<head><meta name=\"og:title\" content=\"By Name\"></head>") << html << "By Name";
        QTest::newRow("blank title falls back to og:title")
            << QByteArray("<head><title> \n </title><meta property=\"og:title\" content=\"OG\"></head>") << html
            << "OG";
        QTest::newRow("title preferred to og:title")
            << QByteArray("<head><meta property=\"og:title\" content=\"OG\"><title>Title</title></head>") << html
            << "Title";
        // Titles inside an svg element or inside script text are not taken, so the parser has to
        // track where a title appears rather than take the first "<title>".
        QTest::newRow("an SVG's title is not the page's")
            << QByteArray("<body><svg><title>Icon</title></svg><p>text</p></body>") << html << QString();
        QTest::newRow("title written by a script is not the page's")
            << QByteArray("<head><script>document.write('<title>Fake</title>')</script></head><body>x</body>") << html
            << QString();
        QTest::newRow("no title") << QByteArray("<html><body><h1>Heading</h1></body></html>") << html << QString();
        QTest::newRow("empty document") << QByteArray() << html << QString();
        // The explicit length 16 keeps the embedded NUL bytes. The content type is empty, so only
        // the bytes can rule the body out.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QByteArray() << QString();

        const QString cafe = QString::fromUtf8("Café");
        // In ISO-8859-1 the byte \xe9 is é, and in windows-1252 \x80 is €, so a correct title
        // proves the declared charset was used.
        QTest::newRow("charset from header")
            << QByteArray("<title>Caf\xe9</title>") << QByteArray("text/html; charset=ISO-8859-1") << cafe;
        QTest::newRow("quoted charset from header")
            << QByteArray("<title>\x80 5</title>") << QByteArray("text/html;charset=\"windows-1252\"")
            << QString::fromUtf8("€ 5");
        QTest::newRow("meta charset") << QByteArray("<head><meta charset=\"iso-8859-1\"><title>Caf\xe9</title>") << html
                                      << cafe;
        QTest::newRow("http-equiv charset")
            << QByteArray("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                          "<title>Caf\xe9</title>")
            << html << cafe;
        // The bytes \xc3\xa9 are UTF-8 for é. Only the header's utf-8 yields "Café"; the meta's
        // iso-8859-1 would give two characters.
        QTest::newRow("header charset wins over meta")
            << QByteArray("<head><meta charset=\"iso-8859-1\"><title>Caf\xc3\xa9</title>")
            << QByteArray("text/html; charset=utf-8") << cafe;
        QTest::newRow("multi-byte charset")
            << QByteArray("<head><meta charset=\"shift_jis\"><title>\x93\xfa\x96\x7b</title>") << html
            << QString::fromUtf8("日本");
        QTest::newRow("undeclared UTF-8")
            << QByteArray("<title>Caf\xc3\xa9 \xe2\x98\xba</title>") << QByteArray() << QString::fromUtf8("Café ☺");
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xef\xbb\xbf<title>Caf\xc3\xa9</title>") << html << cafe;
        // An unknown charset name does not fail the parse; the valid UTF-8 bytes are still decoded
        // as UTF-8.
        QTest::newRow("unknown charset in header")
            << QByteArray("<title>Caf\xc3\xa9</title>") << QByteArray("text/html; charset=x-no-such-charset") << cafe;
    }

    void titleFromHtml()
    {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, title);

        const std::optional<QString> found = LinkPreview::titleFromHtml(html, contentType);
        // Compares the value and its presence separately, so a found empty title cannot pass as no
        // title.
        QCOMPARE(found.value_or(QString()), title);
        QCOMPARE(found.has_value(), !title.isNull());
    }

    // A body without any Content-Type is still parsed, but application/json is not, even though it
    // holds a title tag.
    void fetchTitle_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("title"); // null: none

        QTest::newRow("page with charset in header") << response(200, "Content-Type: text/html; charset=iso-8859-1\r\n",
            "<title>Caf\xe9</title>") << QString::fromUtf8("Café");
        QTest::newRow("page without content type") << response(200, {}, "<title>Plain</title>") << "Plain";
        QTest::newRow("page without title") << response(200, "Content-Type: text/html\r\n", "<p>x</p>") << QString();
        QTest::newRow("not a page") << response(
            200, "Content-Type: application/json\r\n", "{\"a\":\"<title>No</title>\"}")
                                    << QString();
    }

    void fetchTitle()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, title);
        PageServer server;
        server.answer("/page", answer);

        // A fetch that succeeds without a title still succeeds; the outcome's value is an optional
        // holding nullopt, not an error.
        const auto outcome = orvel::test::waitForTask(LinkPreview::fetchTitle(server.url(QStringLiteral("/page"))));
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->value_or(QString()), title);
        QCOMPARE(outcome.value->has_value(), !title.isNull());
    }

    // The relative Location is resolved against the server URL with its query kept. The requested
    // list proves exactly two requests, in that order.
    void followsRedirect()
    {
        PageServer server;
        server.answer("/old", response(302, "Location: /new?x=1\r\n", {}));
        server.answer("/new?x=1", response(200, "Content-Type: text/html\r\n", "<title>Moved</title>"));

        const auto outcome = orvel::test::waitForTask(LinkPreview::fetchTitle(server.url(QStringLiteral("/old"))));
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->value_or(QString()), QStringLiteral("Moved"));
        QCOMPARE(server.requested(), (QByteArrayList { "/old", "/new?x=1" }));
    }

    void readsNoMoreThanTheCap_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("title before the cap, endless page") << QByteArray("/endless") << "Big";
        QTest::newRow("title after the cap") << QByteArray("/late") << QString();
    }

    void readsNoMoreThanTheCap()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, title);
        PageServer server;
        server.on("/endless", [](QTcpSocket *socket) {
            stream(socket, "<html><head><title>Big</title></head><body>", "<p>filler filler filler</p>\n");
        });
        // Each filler line is 48 bytes and is repeated maxPageBytes/40 + 1000 times, so the filler
        // alone exceeds the cap by at least a fifth and puts "Late" out of reach.
        const QByteArray filler = QByteArray("<meta name=\"filler\" content=\"xxxxxxxxxxxxxxxx\">\n")
                                      .repeated(LinkPreview::maxPageBytes / 40 + 1000);
        server.answer(
            "/late", response(200, "Content-Type: text/html\r\n", "<html><head>" + filler + "<title>Late</title>"));

        // The /endless stream never ends on its own, so this wait only returns because the reader
        // stops once it has its title or reaches the cap.
        const auto outcome = orvel::test::waitForTask(LinkPreview::fetchTitle(server.url(QString::fromLatin1(path))));
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->value_or(QString()), title);
        // The reader hangs up instead of draining the rest.
        QTRY_COMPARE(server.disconnects(), 1);
    }

    void failsWhenPageCannotBeFetched_data()
    {
        QTest::addColumn<QByteArray>("path");
        // -1 means any NetworkError passes without checking the status, as used for the ftp
        // redirect.
        QTest::addColumn<int>("status"); // 0: none
        QTest::newRow("not found") << QByteArray("/missing") << 404;
        QTest::newRow("server error") << QByteArray("/broken") << 500;
        QTest::newRow("redirect to another scheme") << QByteArray("/to-ftp") << -1;
        QTest::newRow("connection dropped") << QByteArray("/dropped") << 0;
    }

    void failsWhenPageCannotBeFetched()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        PageServer server;
        server.answer("/broken", response(500, "Content-Type: text/html\r\n", "<title>Error page</title>"));
        server.answer("/to-ftp", response(302, "Location: ftp://127.0.0.1/page\r\n", {}));
        // abort resets the connection without sending any reply.
        server.on("/dropped", [](QTcpSocket *socket) { socket->abort(); });

        const auto outcome = orvel::test::waitForTask(LinkPreview::fetchTitle(server.url(QString::fromLatin1(path))));
        QVERIFY(outcome.threw());
        QVERIFY(outcome.errorIs<NetworkError>([&](const NetworkError &error) {
            return status < 0 || error.httpStatus() == (status ? std::optional<int>(status) : std::nullopt);
        }));
        // A dropped connection is retried once before the reply gives up.
        QVERIFY(!server.requested().isEmpty());
        // Every request was for the tested path, so neither the 500 error page nor the ftp
        // Location led to a request for another path.
        QCOMPARE(server.requested().count(path), server.requested().size());
    }

    void failsWhenNothingListens()
    {
        // The server is destroyed at the end of the block, which closes its listener, so the URL
        // points at a port nobody listens on and the fetch must fail with ConnectionRefusedError
        // and no HTTP status.
        QUrl url;
        {
            PageServer server;
            url = server.url(QStringLiteral("/page"));
        }
        const auto outcome = orvel::test::waitForTask(LinkPreview::fetchTitle(url));
        QVERIFY(outcome.errorIs<NetworkError>([](const NetworkError &error) {
            return error.error() == QNetworkReply::ConnectionRefusedError && !error.httpStatus();
        }));
    }

    void timesOut_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("silent server") << QByteArray("/silent");
        // Never silent for long, so only a limit on the whole fetch ends it.
        QTest::newRow("trickling page") << QByteArray("/trickle");
    }

    void timesOut()
    {
        QFETCH(QByteArray, path);
        PageServer server;
        // /silent reads the request and never replies, while /trickle sends a 200 status line and
        // then a space every 30 ms.
        server.on("/silent", [](QTcpSocket *) {});
        server.on("/trickle", [](QTcpSocket *socket) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n<html>");
            // The timer is parented to the socket, so it stops when the socket is deleted with the
            // server.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(30);
        });

        // The time-out spans the whole fetch: a page that trickles on ends within the wait too.
        const auto outcome
            = orvel::test::waitForTask(LinkPreview::fetchTitle(server.url(QString::fromLatin1(path)), 400ms), 10s);
        // Even for /trickle, where a 200 status line arrived, the expected error is TimeoutError
        // with no HTTP status.
        QVERIFY(outcome.errorIs<NetworkError>([](const NetworkError &error) {
            return error.error() == QNetworkReply::TimeoutError && !error.httpStatus();
        }));
    }

    void refusesOtherSchemes_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/page"));
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/hostname"));
        QTest::newRow("javascript") << QUrl(QStringLiteral("javascript:alert(1)"));
        QTest::newRow("data") << QUrl(QStringLiteral("data:text/html,<title>x</title>"));
        // A host-less http URL and an empty QUrl are refused the same way as foreign schemes.
        QTest::newRow("no host") << QUrl(QStringLiteral("http:///page"));
        QTest::newRow("empty") << QUrl();
    }

    void refusesOtherSchemes()
    {
        QFETCH(QUrl, url);
        // Refused before anything is sent: the task is over without the event loop running.
        QCoro::Task<std::optional<QString>> task = LinkPreview::fetchTitle(url);
        // isReady is checked before waitForTask runs any event loop, so the refusal happens
        // synchronously inside fetchTitle.
        QVERIFY(task.isReady());
        const auto outcome = orvel::test::waitForTask(std::move(task), 1s);
        // Every refused row, including the empty URL and the one with no host, gets
        // ProtocolUnknownError.
        QVERIFY(outcome.errorIs<NetworkError>(
            [](const NetworkError &error) { return error.error() == QNetworkReply::ProtocolUnknownError; }));
    }
};

// Entry-point macro from TestMain.h that runs the TestLinkPreview slots. The moc include supplies
// the meta-objects for the two Q_OBJECT classes in this file.
ORVEL_TEST_GUILESS_MAIN(TestLinkPreview)
#include "tst_linkpreview.moc"
