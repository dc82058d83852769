/*
 * Each macro expands to a complete main() that does its steps in a fixed order: it calls
 * prepareEnvironment(), builds the application object, builds the test object and hands the
 * command line to QTest::qExec, whose result becomes the exit code. The widget variant also sets
 * Qt::AA_ShareOpenGLContexts before QApplication is constructed, because Qt only honours that
 * attribute when it is set before the application object exists, and QtWebEngine needs shared
 * contexts. It then fixes the DPI at 96, so sizes in widget tests do not depend on the screen they
 * run on.
 */
#pragma once

#include "TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

// Test mains that give every test binary fresh XDG folders before the application object exists.
// Use ORVEL_TEST_MAIN for tests that make widgets (QtWebEngine included), ORVEL_TEST_GUILESS_MAIN
// for the rest.

#define ORVEL_TEST_MAIN(TestObject)                                                                                    \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        orvel::test::prepareEnvironment();                                                                             \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                    \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

// The GUI-less variant builds a QCoreApplication and sets no OpenGL or DPI attributes, so a test
// object run under it cannot create widgets; tests that do must use ORVEL_TEST_MAIN instead.
#define ORVEL_TEST_GUILESS_MAIN(TestObject)                                                                            \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        orvel::test::prepareEnvironment();                                                                             \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
