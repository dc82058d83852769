#pragma once

// The application as a user meets it: the real OrvelApp with its real collaborators (the Secret
// Service through the test keyring, the shared store and Archives in the test's XDG data folder,
// message boxes, the desktop clipboard), with the loopback FakeServer as Linkding and tolvex.
//
// Tests drive the windows the way a user does: they find widgets by type, object name or visible
// text, click them with QTest and type into them, and check what is on screen. The helpers reach
// into the application object only to find its top-level windows.

#include "FakeServer.h"
#include "MenuTesting.h"
#include "app/OrvelApp.h"
#include "app/mainwindow/ContentColumnView.h"
#include "app/mainwindow/DetailColumnView.h"
#include "app/mainwindow/InitialContentView.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/SidebarView.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "credentials/CredentialStore.h"
#include "list/ListState.h"
#include "platform/GroupFolder.h"
#include "tag/TagState.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

namespace orvel::test {

// --- finding what is on screen ---

// The visible top-level windows (and dialogs) that hold a widget of type T, newest last.
template <typename T> QList<T *> visibleWidgetsOfType()
{
    QList<T *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto *self = qobject_cast<T *>(window))
            found.append(self);
        for (T *child : window->findChildren<T *>()) {
            if (child->isVisible())
                found.append(child);
        }
    }
    return found;
}

template <typename T> T *visibleWidgetOfType()
{
    const QList<T *> found = visibleWidgetsOfType<T>();
    return found.isEmpty() ? nullptr : found.constLast();
}

// The top-level window that shows a visible T, or null.
template <typename T> QWidget *windowShowing()
{
    T *widget = visibleWidgetOfType<T>();
    return widget ? widget->window() : nullptr;
}

// The message boxes on screen.
inline QList<QMessageBox *> visibleMessageBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// The texts of the message boxes on screen, as "title: message", without the reason shown in a
// paragraph of its own under the message.
inline QStringList messageBoxTexts()
{
    QStringList texts;
    for (QMessageBox *box : visibleMessageBoxes())
        texts.append(box->text() + QStringLiteral(": ") + box->informativeText().section(QStringLiteral("\n\n"), 0, 0));
    return texts;
}

// The reason a message box shows under its message; empty when it shows none.
inline QString messageBoxReason(const QMessageBox *box)
{
    return box->informativeText().section(QStringLiteral("\n\n"), 1);
}

// Presses the default button of every message box on screen.
inline void dismissMessageBoxes()
{
    for (QMessageBox *box : visibleMessageBoxes()) {
        if (QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QTest::qWait(10);
}

// A visible button (push, tool or check box) whose text is exactly text, or null.
template <typename Button = QAbstractButton> Button *buttonWithText(QWidget *root, const QString &text)
{
    if (!root)
        return nullptr;
    for (Button *button : root->findChildren<Button *>()) {
        const QString shown = button->text().remove(QLatin1Char('&'));
        if (button->isVisible() && (shown == text || button->accessibleName() == text))
            return button;
    }
    return nullptr;
}

// The field that a form labels with the text (the label's buddy), or null.
inline QWidget *fieldLabelled(QWidget *root, const QString &text)
{
    if (!root)
        return nullptr;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == text && label->buddy())
            return label->buddy();
    }
    return nullptr;
}

// Whether a visible label under root shows exactly text.
inline bool showsLabel(QWidget *root, const QString &text)
{
    if (!root)
        return false;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

// Whether a visible label under root contains text.
inline bool showsLabelContaining(QWidget *root, const QString &text)
{
    if (!root)
        return false;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text().contains(text))
            return true;
    }
    return false;
}

// --- doing what a user does ---

inline void click(QWidget *widget)
{
    QVERIFY(widget);
    QPoint point = widget->rect().center();
    // A check box spans its row, but only its box and text take a click.
    if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        point = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
}

// Types into a field after giving it the keyboard focus, as a click into it would. A user types
// once the field takes input: a form may hold its fields disabled while a pre-fill runs, and keys
// sent to a disabled field are lost.
inline void typeInto(QWidget *field, const QString &text)
{
    QVERIFY(field);
    QTRY_VERIFY(field->isEnabled());
    QApplication::setActiveWindow(field->window());
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, text);
}

// Selects all of a line edit's text and types over it, once the field takes input.
inline void retype(QLineEdit *field, const QString &text)
{
    QVERIFY(field);
    QTRY_VERIFY(field->isEnabled());
    QApplication::setActiveWindow(field->window());
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

inline void chooseTab(QTabWidget *tabs, const QString &text)
{
    QVERIFY(tabs);
    QTabBar *bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i).remove(QLatin1Char('&')) == text) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no tab %1").arg(text)));
}

// The texts of a list's rows, as the list shows them (and a screen reader reads them).
inline QStringList rowTexts(const QAbstractItemView *list)
{
    QStringList texts;
    const QAbstractItemModel *model = list ? list->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data(Qt::AccessibleTextRole).toString());
    return texts;
}

inline int rowWithText(const QAbstractItemView *list, const QString &text)
{
    return int(rowTexts(list).indexOf(text));
}

inline void clickRow(QAbstractItemView *list, int row)
{
    QVERIFY(list);
    const QModelIndex index = list->model()->index(row, 0);
    QVERIFY(index.isValid());
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Right-clicks the row and returns the menu that comes up, or null.
inline QMenu *openContextMenu(QAbstractItemView *list, int row)
{
    if (!list)
        return nullptr;
    const QModelIndex index = list->model()->index(row, 0);
    if (!index.isValid())
        return nullptr;
    list->scrollTo(index);
    const QPoint position = list->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, list->viewport()->mapToGlobal(position));
    QApplication::sendEvent(list->viewport(), &event);
    QMenu *menu = nullptr;
    (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 2000);
    return menu;
}

// Clicks the menu's entry with the text; false when there is none.
inline bool chooseFromMenu(QMenu *menu, const QString &text)
{
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        if (action->text() == text && action->isEnabled()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    menu->close();
    return false;
}

// Right-clicks the row with the text and chooses the entry; false when either is missing.
inline bool chooseForRow(QAbstractItemView *list, const QString &rowText, const QString &entry)
{
    const int row = rowWithText(list, rowText);
    return row >= 0 && chooseFromMenu(openContextMenu(list, row), entry);
}

// --- a page in a web view ---

// The text of the page the view shows, once its load has ended; empty when it cannot be read.
inline QString pageText(QWebEngineView *view, int timeoutMs = 15000)
{
    const QPointer<QWebEngineView> guard(view);
    if (!guard)
        return {};
    auto text = std::make_shared<std::optional<QString>>();
    guard->page()->toPlainText([text](const QString &value) { *text = value; });
    (void)QTest::qWaitFor([&] { return text->has_value() || !guard; }, timeoutMs);
    return text->value_or(QString());
}

// Waits until the web view that find() returns shows a page whose text contains needle. The view
// is looked for again each time: a page may replace its web view.
inline bool waitForPageText(const std::function<QWebEngineView *()> &find, const QString &needle, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (pageText(find(), 2000).contains(needle))
            return true;
        QTest::qWait(100);
    }
    return false;
}

// --- the application ---

// The stored settings and lists of an earlier run, removed: the Secret Service items and the
// shared folder with its store and copies.
inline void forgetEverything()
{
    CredentialStore store;
    store.setSecret(QString());
    store.setEndpoint(QString());
    store.setMetadataEndpoint(QString());
    store.setAutoSyncUnread(false);
    QDir(GroupFolder::path()).removeRecursively();
}

// What the user entered in an earlier run, written as the settings window would have.
struct StoredSettings {
    QString endpoint;
    QString secret;
    QString metadataEndpoint;
    bool autoSyncUnread = false;
};

inline void storeSettings(const StoredSettings &settings)
{
    CredentialStore store;
    store.setEndpoint(settings.endpoint);
    store.setSecret(settings.secret);
    store.setMetadataEndpoint(settings.metadataEndpoint);
    store.setAutoSyncUnread(settings.autoSyncUnread);
}

// One run of the application.
struct AppRun {
    std::unique_ptr<OrvelApp> app;

    // Starts the application as main() does and waits for its main window.
    bool start()
    {
        app = std::make_unique<OrvelApp>();
        app->show();
        if (!QTest::qWaitForWindowExposed(app->mainWindow()))
            return false;
        QApplication::setActiveWindow(app->mainWindow());
        return true;
    }

    void quit()
    {
        app.reset();
        // Deleted windows and web pages go on the next turns.
        QTest::qWait(50);
    }

    MainWindow *window() const { return app->mainWindow(); }
    InitialContentView *content() const { return window()->contentView(); }
    OverallAppState *state() const { return app->overallAppState(); }

    QTreeWidget *sidebar() const { return content()->sidebar()->list(); }

    // Clicks the sidebar row with the text ("All", "Tags", "Unread" or a favourite tag).
    void chooseInSidebar(const QString &text) const
    {
        QTreeWidget *list = sidebar();
        const QList<QTreeWidgetItem *> items = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!items.isEmpty(), qPrintable(text));
        list->scrollToItem(items.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
    }

    // The content column's view and its list.
    QWidget *column() const { return content()->contentColumn()->currentView(); }
    QAbstractItemView *list() const { return column() ? column()->findChild<QAbstractItemView *>() : nullptr; }
    QStringList rows() const { return rowTexts(list()); }

    // The detail column.
    DetailColumnView *detail() const { return content()->detailColumn(); }
    // The web view of the page on top of the detail column, or null.
    QWebEngineView *detailWebView() const
    {
        QWidget *page = detail()->topPage();
        if (!page)
            return nullptr;
        for (QWebEngineView *view : page->findChildren<QWebEngineView *>()) {
            if (view->isVisible())
                return view;
        }
        return nullptr;
    }
};

// Waits until no load or synchronisation the application started is running: each one sets its
// flag as it starts, so what a user action started has ended once this answers true.
inline bool waitUntilIdle(const AppRun &run)
{
    const OverallAppState *state = run.state();
    const auto idle = [state] {
        return !state->listState()->isLoading() && !state->tagState()->isLoading() && !state->isLoadingUnread()
            && !state->archiveState()->isSyncing();
    };
    return QTest::qWaitFor(idle, 30000);
}

// Waits until the loads the application started have all ended (on a loaded machine the last of
// several failures may come after the first alert), then dismisses every alert they raised. A test
// that then sees an alert sees one of its own making.
inline bool dismissAlertsOfTheStart(const AppRun &run)
{
    return waitUntilIdle(run)
        && QTest::qWaitFor([] { return (dismissMessageBoxes(), visibleMessageBoxes().isEmpty()); }, 30000);
}

// --- the peers ---

// A page on the fake server with its title and text; the bookmark's address.
inline QString servePage(FakeServer &server, const QString &name, const QString &text = {})
{
    // A plain path, so that the address reads back the same however it is encoded.
    const QByteArray path = "/pages/" + name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')).toUtf8();
    const QString body = text.isEmpty() ? QStringLiteral("The page called ") + name : text;
    server.setPage(path,
        "<html><head><title>" + name.toUtf8() + "</title></head><body><p>" + body.toUtf8() + "</p></body></html>");
    return server.url(QString::fromUtf8(path)).toString();
}

// A bookmark on the server whose page is served too, and whose readable article tolvex knows.
inline QString addBookmark(FakeServer &server, const QString &title, bool unread = false, const QStringList &tags = {},
    const QString &description = {})
{
    const QString url = servePage(server, title);
    server.addBookmark({ .url = url, .title = title, .description = description, .tags = tags, .unread = unread });
    server.setReadableResult(url,
        { { QStringLiteral("title"), title },
            { QStringLiteral("content"),
                QStringLiteral("<article><h1>%1</h1><p>Readable text of %1.</p></article>").arg(title) } });
    return url;
}

inline std::optional<QJsonObject> bookmarkTitled(const FakeServer &server, const QString &title)
{
    for (const QJsonObject &bookmark : server.bookmarks()) {
        if (bookmark.value(QLatin1String("title")).toString() == title)
            return bookmark;
    }
    return std::nullopt;
}

// Waits until the server has had no request for a while: what the application started has been
// answered.
inline void settle(const FakeServer &server, int quietMs = 300, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype seen = -1;
    QElapsedTimer quiet;
    while (timer.elapsed() < timeoutMs) {
        const qsizetype count = server.requests().size();
        if (count != seen) {
            seen = count;
            quiet.start();
        } else if (quiet.elapsed() >= quietMs) {
            return;
        }
        QTest::qWait(20);
    }
}

inline StoredSettings settingsFor(const FakeServer &server, bool autoSync = false)
{
    return { server.linkdingEndpoint(), server.token(), server.tolvexEndpoint(), autoSync };
}

}
