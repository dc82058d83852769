#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace orvel::test {

// An X server of the test's own (Xvfb, whose OpenGL is Mesa's, in software) on a free display
// number, for what shows only under X11: offscreen, every window can hold every widget. It is
// ended when this goes.
class X11Display
{
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    // ":N" once the server answers; empty when it could not be started, and whyNot() says why.
    QString name() const { return m_name; }
    QString whyNot() const { return m_whyNot; }

private:
    QProcess m_server;
    QString m_name;
    QString m_whyNot;
};

// Whether this process is a test run again by runCurrentTestOnX11, on its own X server.
bool runsOnOwnX11();

// Runs the current test function with its current data row again, in a child process of this test
// binary on an X server of its own, with extra added to this process's environment. The test fails
// when the child fails or crashes (the child says why on its output), and is skipped when no X
// server can be started.
void runCurrentTestOnX11(const QProcessEnvironment &extra);

}

// First in a test function that has to run under X11: runs the function again in a child process
// on an X server of its own and ends (see runCurrentTestOnX11); in that child, goes on.
#define ORVEL_RUN_ON_X11(extraEnvironment)                                                                             \
    do {                                                                                                               \
        if (!orvel::test::runsOnOwnX11()) {                                                                            \
            orvel::test::runCurrentTestOnX11(extraEnvironment);                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
