#include "E2E.h"
#include "TestMain.h"
#include "app/settings/SettingsView.h"
#include "archive/ArchiveState.h"
#include "views/LinkAddView.h"
#include "views/LinkEditView.h"

#include <QPlainTextEdit>

using namespace orvel::test;

// Pictures of the main screens as a user sees them, made offscreen with QWidget::grab(). They are
// written to $ORVEL_SCREENSHOT_DIR when it is set (for a person to look at), else to the test's
// scratch folder; the test checks that each screen drew something.
class TestScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainScreens();

private:
    void shoot(QWidget *widget, const QString &name);
    QString m_folder;
};

void TestScreens::initTestCase()
{
    m_folder = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR");
    if (m_folder.isEmpty())
        m_folder = QString::fromLocal8Bit(testRoot()) + QStringLiteral("/screens");
    QVERIFY(QDir().mkpath(m_folder));
    forgetEverything();
}

void TestScreens::shoot(QWidget *widget, const QString &name)
{
    QVERIFY(widget);
    QTest::qWait(300); // spinners turn, web views paint
    const QImage image = widget->grab().toImage();
    QVERIFY(!image.isNull());
    // Something was drawn: more than one colour.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; y += 7) {
        for (int x = 0; x < image.width() && colours.size() < 3; x += 7)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY2(colours.size() >= 3, qPrintable(name));
    QVERIFY(image.save(QDir(m_folder).filePath(name + QStringLiteral(".png"))));
}

void TestScreens::mainScreens()
{
    FakeServer server;
    storeSettings(settingsFor(server, true));
    addBookmark(server, QStringLiteral("Designing calm interfaces"), false, { QStringLiteral("design") },
        QStringLiteral("Notes on quiet software"));
    addBookmark(server, QStringLiteral("A field guide to mosses"), true, { QStringLiteral("nature") },
        QStringLiteral("Small plants, large patience"));
    addBookmark(
        server, QStringLiteral("Reading the tide tables"), true, { QStringLiteral("sea"), QStringLiteral("nature") });
    addBookmark(server, QStringLiteral("Bread at altitude"), true, { QStringLiteral("food") });
    const QString failing = addBookmark(server, QStringLiteral("A page tolvex cannot read"), true);
    server.setReadableResult(failing, {});
    server.addTag(QStringLiteral("design"), 1);
    server.addTag(QStringLiteral("nature"), 2);
    // The third download waits, so the Unread list shows one in progress.
    server.script("POST", "/api/readable", ScriptedResponse {});
    server.script("POST", "/api/readable", ScriptedResponse {});
    server.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());

    AppRun run;
    QVERIFY(run.start());
    run.window()->resize(1200, 760);
    QTRY_COMPARE(run.rows().size(), 5);

    // 1. The main window with the bookmarks.
    shoot(run.window(), QStringLiteral("1-main-window"));

    // 2. A bookmark's page.
    clickRow(run.list(), rowWithText(run.list(), QStringLiteral("Designing calm interfaces")));
    const auto detailView = [&run] { return run.detailWebView(); };
    QTRY_VERIFY(run.detailWebView());
    QVERIFY(waitForPageText(detailView, QStringLiteral("The page called Designing calm interfaces")));
    QTest::qWait(500);
    shoot(run.window(), QStringLiteral("2-bookmark-page"));

    // 3. The Unread list with the offline state of each bookmark.
    run.chooseInSidebar(QStringLiteral("Unread"));
    QTRY_COMPARE(run.rows().size(), 4);
    QTRY_COMPARE(server.heldCount(), 1);
    clickRow(run.list(), rowWithText(run.list(), QStringLiteral("A field guide to mosses")));
    QTest::qWait(800);
    shoot(run.window(), QStringLiteral("3-unread-list"));
    server.releaseHeld();
    QTRY_VERIFY(!run.state()->archiveState()->isSyncing());
    shoot(run.window(), QStringLiteral("3-unread-list-synced"));

    // 4. The add form.
    run.chooseInSidebar(QStringLiteral("All"));
    QTRY_VERIFY(buttonWithText<QToolButton>(run.column(), QStringLiteral("Add")));
    click(buttonWithText<QToolButton>(run.column(), QStringLiteral("Add")));
    QTRY_VERIFY(windowShowing<LinkAddView>());
    QWidget *add = windowShowing<LinkAddView>();
    auto *urlField = add->findChild<QLineEdit *>(QStringLiteral("urlField"));
    auto *titleField = add->findChild<QLineEdit *>(QStringLiteral("titleField"));
    typeInto(urlField, server.url(QStringLiteral("/pages/new")).toString());
    QTest::keyClick(urlField, Qt::Key_Tab);
    QTRY_VERIFY(titleField->isEnabled()); // the pre-fill has found nothing
    typeInto(titleField, QStringLiteral("Something to read"));
    typeInto(add->findChild<QLineEdit *>(QStringLiteral("tagsField")), QStringLiteral("nature "));
    click(buttonWithText<QCheckBox>(add, QStringLiteral("Download for offline reading")));
    shoot(add, QStringLiteral("4-add-form"));
    add->close();

    // The edit window, opened from a row's menu.
    QVERIFY(chooseForRow(run.list(), QStringLiteral("Bread at altitude"), QStringLiteral("Edit")));
    QTRY_VERIFY(windowShowing<LinkEditView>());
    shoot(windowShowing<LinkEditView>(), QStringLiteral("5-edit-window"));
    windowShowing<LinkEditView>()->close();

    // 5. The settings, both tabs that hold settings.
    QApplication::setActiveWindow(run.window());
    QTest::keyClick(run.window(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(windowShowing<SettingsView>());
    QWidget *settings = windowShowing<SettingsView>();
    shoot(settings, QStringLiteral("6-settings-account"));
    chooseTab(settings->findChild<QTabWidget *>(), QStringLiteral("Metadata"));
    shoot(settings, QStringLiteral("7-settings-metadata"));
    settings->close();
    dismissMessageBoxes();
}

ORVEL_TEST_MAIN(TestScreens)
#include "tst_e2e_screens.moc"
