/*
 * Checks WindowRoutes both as a value and as a way into WindowRouter. fromRawValue accepts only
 * the exact raw text of a route, and rawValue gives that text back. Equal routes hash alike.
 * open() runs only the handler registered for its own route, and runs it once. open() with no
 * router is accepted.
 */
#include "navigation/WindowRoutes.h"
#include "platform/WindowRouter.h"

#include "TestMain.h"

#include <QTest>

#include <optional>

// QTest data columns and QFETCH need the optional route type registered with Qt's meta-type
// system.
Q_DECLARE_METATYPE(std::optional<WindowRoutes>)

class TestWindowRoutes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromRawValueMatchesTheExactText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<WindowRoutes>>("expected");

        QTest::newRow("addLink") << QStringLiteral("addLink") << std::optional(WindowRoutes::addLink());
        QTest::newRow("editLink") << QStringLiteral("editLink") << std::optional(WindowRoutes::editLink());
        QTest::newRow("settings") << QStringLiteral("settings") << std::optional(WindowRoutes::settings());
        // These rows must give an empty optional rather than a near match: a case difference, a
        // leading space, a scheme prefix, and a null string.
        QTest::newRow("all lower case") << QStringLiteral("addlink") << std::optional<WindowRoutes>();
        QTest::newRow("initial capital") << QStringLiteral("AddLink") << std::optional<WindowRoutes>();
        QTest::newRow("Settings") << QStringLiteral("Settings") << std::optional<WindowRoutes>();
        QTest::newRow("surrounding space") << QStringLiteral(" settings") << std::optional<WindowRoutes>();
        QTest::newRow("whole URL") << QStringLiteral("orvel://settings") << std::optional<WindowRoutes>();
        QTest::newRow("empty") << QString() << std::optional<WindowRoutes>();
    }

    void fromRawValueMatchesTheExactText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<WindowRoutes>, expected);
        QCOMPARE(WindowRoutes::fromRawValue(text), expected);
        // The round trip is checked only for rows that parse, and rawValue must give back the very
        // same text.
        if (expected)
            QCOMPARE(expected->rawValue(), text);
    }

    void equalRoutesHashEqually()
    {
        // Dereferencing here relies on "addLink" parsing, which the data-driven test shows it
        // does.
        QCOMPARE(qHash(WindowRoutes::addLink()), qHash(*WindowRoutes::fromRawValue(QStringLiteral("addLink"))));
        QVERIFY(!(WindowRoutes::addLink() == WindowRoutes::editLink()));
    }

    void openReachesTheWindowOfItsRoute_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("addLink") << QStringLiteral("addLink");
        QTest::newRow("editLink") << QStringLiteral("editLink");
        QTest::newRow("settings") << QStringLiteral("settings");
    }

    void openReachesTheWindowOfItsRoute()
    {
        QFETCH(QString, route);
        WindowRouter router;
        QStringList shown;
        // Every route the router knows gets a recording handler, so opening the wrong window would
        // show up as a wrong name in shown.
        for (const QString &name : WindowRouter::routes())
            QVERIFY(router.setHandler(name, this, [&shown, name] { shown.append(name); }));

        WindowRoutes::fromRawValue(route)->open(&router);

        // QTRY_COMPARE polls events while it waits, so delivery through the event loop is allowed.
        // The second comparison, after processEvents, catches a repeated delivery.
        QTRY_COMPARE(shown, QStringList { route });
        QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList { route });
    }

    // There is no assertion; the test passes when open(nullptr) returns without crashing.
    void openWithoutARouterDoesNothing() { WindowRoutes::settings().open(nullptr); }
};

ORVEL_TEST_GUILESS_MAIN(TestWindowRoutes)
#include "tst_windowroutes.moc"
