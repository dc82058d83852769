/*
 * Tests that WindowRouter maps a fixed set of route names, and URLs of the ORVEL_URL_SCHEME scheme
 * built from them, to handlers registered per route with a context object. Each test builds a
 * fresh router, registers counting handlers through Windows, then calls open or openUrl and checks
 * the counts. Opening is deferred: the call only reports whether a live handler exists, and the
 * handler runs later from the event loop. So the tests poll with QTRY_COMPARE, or wait briefly
 * before asserting that nothing ran.
 */
#include "platform/WindowRouter.h"

#include "TestMain.h"

#include <QTest>

#include <memory>

namespace {

// Three windows that count how often they were asked to open.
struct Windows {
    // One context shared by every handler, so all of them stay registered as long as this struct
    // lives.
    QObject context;
    // Counts per route; a route never opened has no entry, and value() reads it as 0.
    QHash<QString, int> opened;

    void registerAll(WindowRouter &router)
    {
        // Every valid route gets a handler capturing this and the route by value, so a zero total
        // in the negative tests means the route was refused, not merely unhandled.
        for (const QString &route : WindowRouter::routes())
            QVERIFY(router.setHandler(route, &context, [this, route] { ++opened[route]; }));
    }
    int total() const
    {
        // Sums all routes, so the tests can prove that exactly one window opened, not only the
        // expected one.
        int sum = 0;
        for (int count : opened)
            sum += count;
        return sum;
    }
};

}

class TestWindowRouter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void urlText()
    {
        QCOMPARE(WindowRouter::urlText(QStringLiteral("addLink")), QStringLiteral(ORVEL_URL_SCHEME "://addLink"));
        // The order is compared too, so adding or reordering a route changes this check.
        QCOMPARE(WindowRouter::routes(), (QStringList { "addLink", "editLink", "settings" }));
    }

    void opensTheMatchingWindowLater_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("addLink") << "addLink";
        QTest::newRow("editLink") << "editLink";
        QTest::newRow("settings") << "settings";
    }

    void opensTheMatchingWindowLater()
    {
        QFETCH(QString, route);
        WindowRouter router;
        Windows windows;
        windows.registerAll(router);

        QVERIFY(router.open(route));
        // Not within the call: the caller is a property setter that must not be re-entered.
        QCOMPARE(windows.total(), 0);
        // QTRY_COMPARE spins the event loop until the queued handler runs, taking the count from 0
        // to 1.
        QTRY_COMPARE(windows.opened.value(route), 1);
        QCOMPARE(windows.total(), 1);

        // Every request opens again, also while the window is open.
        QVERIFY(router.open(route));
        QTRY_COMPARE(windows.opened.value(route), 2);
        QCOMPARE(windows.total(), 2);
    }

    void ignoresOtherRoutes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("lower case") << "addlink";
        QTest::newRow("initial capital") << "AddLink";
        QTest::newRow("upper case") << "SETTINGS";
        QTest::newRow("trailing space") << "settings ";
        QTest::newRow("trailing slash") << "editLink/";
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "about";
        QTest::newRow("URL as route") << ORVEL_URL_SCHEME "://addLink";
    }

    void ignoresOtherRoutes()
    {
        QFETCH(QString, route);
        WindowRouter router;
        Windows windows;
        windows.registerAll(router);

        QVERIFY(!router.open(route));
        // setHandler refuses the same strings that open does.
        QVERIFY(!router.setHandler(route, &windows.context, [] {}));
        // A short wait lets any wrongly queued delivery run before the zero total is checked.
        QTest::qWait(20);
        QCOMPARE(windows.total(), 0);
    }

    void openUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("route"); // null: opens nothing
        QTest::newRow("add link") << ORVEL_URL_SCHEME "://addLink"
                                  << "addLink";
        QTest::newRow("settings") << ORVEL_URL_SCHEME "://settings"
                                  << "settings";
        QTest::newRow("host lower-cased") << ORVEL_URL_SCHEME "://addlink" << QString();
        QTest::newRow("scheme upper-cased") << QStringLiteral(ORVEL_URL_SCHEME "://addLink").toUpper() << QString();
        QTest::newRow("one slash") << ORVEL_URL_SCHEME ":/addLink" << QString();
        QTest::newRow("trailing slash") << ORVEL_URL_SCHEME "://addLink/" << QString();
        QTest::newRow("other scheme") << "https://addLink" << QString();
        QTest::newRow("route alone") << "addLink" << QString();
    }

    void openUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, route);
        WindowRouter router;
        Windows windows;
        windows.registerAll(router);

        // Only rows with a non-null route expect true; for example "addLink/" keeps its trailing
        // slash and matches no route, so the scheme, slashes and host must match exactly.
        QCOMPARE(router.openUrl(url), !route.isNull());
        if (route.isNull()) {
            QTest::qWait(20);
            QCOMPARE(windows.total(), 0);
        } else {
            QTRY_COMPARE(windows.opened.value(route), 1);
            QCOMPARE(windows.total(), 1);
        }
    }

    void laterHandlerReplacesEarlier()
    {
        WindowRouter router;
        QObject context;
        int first = 0;
        int second = 0;
        QVERIFY(router.setHandler(QStringLiteral("settings"), &context, [&] { ++first; }));
        // Registering the same route again still returns true, and only the second handler runs
        // below.
        QVERIFY(router.setHandler(QStringLiteral("settings"), &context, [&] { ++second; }));

        QVERIFY(router.open(QStringLiteral("settings")));
        QTRY_COMPARE(second, 1);
        QCOMPARE(first, 0);
    }

    void noWindowOnceItsContextIsGone()
    {
        WindowRouter router;
        int opened = 0;

        // Gone before the request: nothing handles the route.
        auto context = std::make_unique<QObject>();
        QVERIFY(router.setHandler(QStringLiteral("addLink"), context.get(), [&] { ++opened; }));
        // Once the context is destroyed the route has no handler, so open returns false.
        context.reset();
        QVERIFY(!router.open(QStringLiteral("addLink")));

        // Gone between the request and its delivery: the handler must not run on a dead window.
        context = std::make_unique<QObject>();
        QVERIFY(router.setHandler(QStringLiteral("addLink"), context.get(), [&] { ++opened; }));
        QVERIFY(router.open(QStringLiteral("addLink")));
        // open has already returned true, but the delivery is still queued when the context dies.
        context.reset();
        QTest::qWait(20);
        QCOMPARE(opened, 0);

        // editLink never had a handler in this test, so it is refused as well.
        QVERIFY(!router.open(QStringLiteral("editLink")));
    }
};

ORVEL_TEST_GUILESS_MAIN(TestWindowRouter)
#include "tst_windowrouter.moc"
