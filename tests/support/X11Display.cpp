#include "X11Display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

namespace orvel::test {

namespace {

// Generous: the machine may be loaded, and QtWebEngine starts its processes in the child.
constexpr int serverStartMs = 30'000;
constexpr int childRunMs = 150'000;
// Set for the child: a test run with -platform xcb on the user's own display still runs its body
// on an X server whose OpenGL is as the test asks.
constexpr char childMark[] = "ORVEL_TEST_ON_OWN_X11";

}

X11Display::X11Display()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_whyNot = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return;
    }
    // The server picks a free display number and writes it on its standard output once it accepts
    // connections.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(program,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24") });
    QByteArray number;
    while (!number.contains('\n') && m_server.waitForReadyRead(serverStartMs))
        number += m_server.readAllStandardOutput();
    bool ok = false;
    number.trimmed().toInt(&ok);
    if (!ok) {
        m_whyNot = QStringLiteral("Xvfb did not start: %1").arg(m_server.errorString());
        return;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

X11Display::~X11Display()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(10'000)) {
        m_server.kill();
        m_server.waitForFinished(10'000);
    }
}

bool runsOnOwnX11()
{
    return qEnvironmentVariableIsSet(childMark) && QGuiApplication::platformName() == QLatin1String("xcb");
}

void runCurrentTestOnX11(const QProcessEnvironment &extra)
{
    X11Display display;
    if (display.name().isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs an X server: %1").arg(display.whyNot())));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(childMark), QStringLiteral("1"));
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        test += QLatin1Char(':') + QString::fromLatin1(tag);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { test });
    QVERIFY2(child.waitForStarted(serverStartMs), qPrintable(child.errorString()));
    if (!child.waitForFinished(childRunMs)) {
        child.kill();
        child.waitForFinished(10'000);
        QFAIL("the test did not end under X11");
    }
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, "the test crashed under X11");
    QVERIFY2(child.exitCode() == 0, "the test failed under X11 (see its output above)");
}

}
