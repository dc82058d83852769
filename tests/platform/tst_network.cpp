#include "platform/Network.h"

#include "FakeServer.h"
#include "LogCapture.h"

#include "TaskWait.h"
#include "TestMain.h"
#include "model/OrvelError.h"

#include <QAbstractEventDispatcher>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

Q_DECLARE_METATYPE(orvel::test::ScriptedResponse)

using namespace std::chrono_literals;

namespace {

// A loopback server that answers every request with the same raw bytes, and then closes the
// connection or keeps it open and silent.
class RawServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RawServer)

public:
    RawServer(QByteArray answer, bool close)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, answer, close] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, close] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(answer);
                    if (close)
                        socket->disconnectFromHost();
                });
            }
        });
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

}

class TestNetwork final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void send_data();
    void send();
    void sizeCap_data();
    void sizeCap();
    void deadlineEndsATrickle();
    void finishedExchangesHoldNothing();
    void logLine_data();
    void logLine();
};

void TestNetwork::send_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("expectedStatus"); // -1: fails without a status; 0: fails, no check
    QTest::addColumn<QByteArray>("expectedBody");

    QTest::newRow("whole answer") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"a\":true}\n") << true
                                  << 200 << QByteArray("{\"a\":true}\n");
    QTest::newRow("status outside 200-299")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}") << true << 404 << QByteArray();
    // The status was fine but the body never arrived whole: that is a transport failure, not an
    // answer to read.
    QTest::newRow("body cut off") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"results\":[") << true
                                  << -1 << QByteArray();
    QTest::newRow("silent mid-body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"results\":[")
                                     << false << -1 << QByteArray();
}

void TestNetwork::send()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, close);
    QFETCH(int, expectedStatus);
    QFETCH(QByteArray, expectedBody);

    RawServer server(answer, close);
    const auto outcome = orvel::test::waitForTask(Network::send(Network::makeRequest(server.url(), 3s), "GET"), 10s);
    QVERIFY(outcome.finished);
    if (expectedStatus >= 200 && expectedStatus <= 299) {
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->httpStatus, expectedStatus);
        QCOMPARE(outcome.value->body, expectedBody);
        return;
    }
    QVERIFY(outcome.errorIs<NetworkError>([&](const NetworkError &error) {
        return expectedStatus < 0 ? !error.httpStatus() : error.httpStatus() == expectedStatus;
    }));
}

void TestNetwork::sizeCap_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("expectedStatus"); // 200: the body arrives; 0: too large; else that status

    const QByteArray kilobyte(1024, 'x');
    const QByteArray announced("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n");
    QTest::newRow("at the cap") << QByteArray("GET") << "HTTP/1.1 200 OK\r\nContent-Length: 1024\r\n\r\n" + kilobyte
                                << 200;
    QTest::newRow("announced over the cap") << QByteArray("GET") << announced << 0;
    // Without a length the body runs until the connection closes: it is counted as it comes.
    QTest::newRow("unannounced over the cap")
        << QByteArray("GET") << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kilobyte.repeated(3 * 1024) << 0;
    QTest::newRow("failing status with a big body")
        << QByteArray("GET") << "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n" + kilobyte.repeated(3 * 1024)
        << 502;
    // A HEAD answer names the length of the body a GET would get, and sends none.
    QTest::newRow("HEAD announcing a big body") << QByteArray("HEAD") << announced << 200;
}

// An answer bigger than its kind can be fails as too large, however it is sent.
void TestNetwork::sizeCap()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, answer);
    QFETCH(int, expectedStatus);

    RawServer server(answer, true);
    const auto outcome = orvel::test::waitForTask(
        Network::send(Network::makeRequest(server.url()), verb, {}, Network::Limits { .maxBodyBytes = 1024 * 1024 }),
        10s);
    QVERIFY(outcome.finished);
    if (expectedStatus == 200) {
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->body.size(), verb == "HEAD" ? 0 : 1024);
        return;
    }
    QVERIFY(outcome.errorIs<NetworkError>([&](const NetworkError &error) {
        if (expectedStatus != 0)
            return error.httpStatus() == expectedStatus;
        return !error.httpStatus() && error.error() == QNetworkReply::UnknownContentError
            && QString::fromUtf8(error.what()).contains(QLatin1String("was larger than 1 MB"));
    }));
}

// A server that trickles a byte now and then never lets the transfer time-out fire; the deadline
// ends the exchange all the same, also when it is a shortened one.
void TestNetwork::deadlineEndsATrickle()
{
    orvel::test::FakeServer server;
    orvel::test::ScriptedResponse trickle;
    trickle.status = 200;
    trickle.fillerBytes = 512 * 1024;
    trickle.trickle = 100ms;
    trickle.sticky = true;
    server.script("GET", "/slow", trickle);

    const auto isTimeout = [](const NetworkError &error) {
        return !error.httpStatus() && error.error() == QNetworkReply::TimeoutError
            && QString::fromUtf8(error.what()).contains(QLatin1String("took longer than 1 s"));
    };
    const auto own = orvel::test::waitForTask(Network::send(Network::makeRequest(server.url(QStringLiteral("/slow"))),
                                                  "GET", {}, Network::Limits { .deadline = 1s }),
        20s);
    QVERIFY(own.finished);
    QVERIFY(own.errorIs<NetworkError>(isTimeout));

    Network::setLongestDeadline(1s);
    const auto shortened = orvel::test::waitForTask(
        Network::send(Network::makeRequest(server.url(QStringLiteral("/slow"))), "GET"), 20s);
    Network::setLongestDeadline(std::nullopt);
    QVERIFY(shortened.finished);
    QVERIFY(shortened.errorIs<NetworkError>(isTimeout));
}

// Once an exchange has ended and its reply is gone, nothing of it stays: no timer waits for its
// deadline holding the body it received (a synchronisation pass of many pages would hold every
// page for as long as the deadline).
void TestNetwork::finishedExchangesHoldNothing()
{
    orvel::test::FakeServer server;
    server.setPage("/page", QByteArray(200 * 1024, 'p'), "text/html");
    QObject *const dispatcher = QAbstractEventDispatcher::instance();
    const auto timersNow = [dispatcher] { return dispatcher->findChildren<QObject *>().size(); };
    const qsizetype before = timersNow();

    for (int i = 0; i < 20; ++i) {
        const auto outcome = orvel::test::waitForTask(
            Network::send(Network::makeRequest(server.url(QStringLiteral("/page"))), "GET"), 20s);
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->body.size(), 200 * 1024);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(timersNow(), before);
}

void TestNetwork::logLine_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<orvel::test::ScriptedResponse>("answer");
    QTest::addColumn<QString>("expectedOutcome"); // empty: no line at all

    const QByteArray page("<html><body>page-secret-content</body></html>");
    const QString asked = QStringLiteral("orvel.network=true");
    QTest::newRow("success") << asked << QByteArray("POST") << orvel::test::ScriptedResponse::html(201, page)
                             << QStringLiteral(" 201 (");
    QTest::newRow("failing status") << asked << QByteArray("PUT") << orvel::test::ScriptedResponse::html(401, page)
                                    << QStringLiteral(" 401 (");
    orvel::test::ScriptedResponse dropped = orvel::test::ScriptedResponse::dropConnection();
    dropped.sticky = true;
    QTest::newRow("no answer") << asked << QByteArray("DELETE") << dropped << QStringLiteral(" no answer: ");
    // Without a rule that asks for it, nothing is written, not even for a failure.
    QTest::newRow("not asked for") << QString() << QByteArray("PUT") << orvel::test::ScriptedResponse::html(401, page)
                                   << QString();
}

// A request's line says what was asked of which address and how it ended, and nothing that
// could hold a secret or a page: no user info, query, header or body.
void TestNetwork::logLine()
{
    QFETCH(QString, rules);
    QFETCH(QByteArray, verb);
    QFETCH(orvel::test::ScriptedResponse, answer);
    QFETCH(QString, expectedOutcome);
    if (rules.isEmpty() && qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set: its rules apply whatever the defaults are");

    orvel::test::FakeServer server;
    server.script(verb, "/api/bookmarks/", answer);
    QUrl url = server.url(QStringLiteral("/api/bookmarks/?q=query-secret#fragment-secret"));
    url.setUserInfo(QStringLiteral("user-secret:password-secret"));
    QNetworkRequest request = Network::makeRequest(url, 10s, true);
    request.setRawHeader("Authorization", "Token token-secret");

    const orvel::test::LogCapture capture("orvel.network", rules);
    const auto outcome = orvel::test::waitForTask(Network::send(request, verb, "{\"body\":\"body-secret\"}"), 20s);
    QVERIFY(outcome.finished);

    const QStringList lines = capture.lines();
    if (expectedOutcome.isEmpty()) {
        QCOMPARE(lines, QStringList());
        return;
    }
    QCOMPARE(lines.size(), 1);
    const QString &line = lines.first();
    const QString address = server.url(QStringLiteral("/api/bookmarks/")).toString();
    QVERIFY2(
        line.startsWith(QString::fromLatin1(verb) + QLatin1Char(' ') + address + expectedOutcome), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String(" ms)")), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
}

ORVEL_TEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
