// Figures of the long lists and of the keyring, printed as "BENCH <name> <value> <unit>":
//
//   list_5000_vs_1000_ratio      loading every page of the bookmark list (a user scrolling to its
//                                end) with 5,000 bookmarks, divided by the same with 1,000
//   list_5000_vs_1000_gui_busy_ratio
//                                the same for the processor time of the GUI thread alone
//   list_page_stall_ms_5000      the longest time the GUI thread went without serving a 5 ms timer
//                                while the 5,000 bookmarks arrived
//   tag_favourite_stall_ms_3000  the same for one click on a star of the tag list with 3,000 tags
//   list_return_stall_ms_5000    the same for going back to all bookmarks, 5,000 of them loaded, from
//                                the unread list, until every row is laid out at its height
//   unread_show_stall_ms_10000_mixed_titles
//                                the same for showing the unread list of 10,000 bookmarks whose
//                                titles are 512 characters of direction marks, zero-width and
//                                combining characters, emoji and some letters
//   rows_overlapping_after_resize
//                                rows whose top is not where the row above ends, summed over the
//                                bookmark list (1,000 rows) and the unread list (1,000 rows) after
//                                each of three moves of the splitter, once the rows have settled
// Each figure is the median of three runs, the first included; the two sides of a ratio alike.
//   keyring_gui_calls_before_first_page
//                                Secret Service calls made on the GUI thread from the start of the
//                                application to its first page of bookmarks on screen
//
// The fake servers answer from their own thread, so that their work does not count as the
// application's. The program runs itself again on a private session bus with an unlocked keyring
// when it can (the same script as the keyring tests), so that the keyring figure counts the calls
// of a real Secret Service.

#include "FakeServer.h"
#include "GapMeter.h"
#include "InMemoryKeychain.h"
#include "RecordingAlertPresenter.h"
#include "RowLayout.h"
#include "TestEnvironment.h"
#include "app/OrvelApp.h"
#include "app/lists/ContentView.h"
#include "app/lists/DownloadedListView.h"
#include "app/lists/LinkItemDelegate.h"
#include "app/lists/TagItemDelegate.h"
#include "app/lists/TagListModel.h"
#include "app/mainwindow/ContentColumnView.h"
#include "app/mainwindow/InitialContentView.h"
#include "app/mainwindow/MainWindow.h"
#include "appstate/OverallAppState.h"
#include "credentials/CredentialStore.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "platform/SecretStore.h"
#include "tag/TagState.h"
#include "views/Pasteboard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>
#include <unistd.h>

using orvel::test::FakeServer;
using orvel::test::GapMeter;
using orvel::test::mismeasuredRows;
using orvel::test::overlappingRows;

namespace {

class NoPasteboard final : public Pasteboard
{
public:
    void copy(const QString &) override { }
};

// A fake server living on its own thread; gone with this object.
class ServerThread
{
public:
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([this] { m_server = new FakeServer; });
    }
    ~ServerThread()
    {
        run([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    Q_DISABLE_COPY_MOVE(ServerThread)

    // Runs fn on the server's thread and waits for it.
    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }
    FakeServer *server() const { return m_server; }

private:
    QThread m_thread;
    QObject m_context;
    FakeServer *m_server = nullptr;
};

// Runs the event loop until the condition holds, looking at it every millisecond; the loop waits
// for events as the application's would, so no sleep of ours adds to what is measured.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return condition();
}

// The application over the fake, logged in, with its windows shown and nothing selected yet.
struct App {
    QTemporaryDir dir;
    RecordingAlertPresenter alerts;
    std::unique_ptr<OrvelApp> app;

    App(const FakeServer &server, std::shared_ptr<OrvelKeychain> keychain)
    {
        OrvelApp::Collaborators collaborators;
        collaborators.pasteboard = std::make_shared<NoPasteboard>();
        collaborators.keychain = std::move(keychain);
        collaborators.storePath = QDir(dir.path()).filePath(QStringLiteral("store.sqlite"));
        collaborators.alertPresenter = &alerts;
        app = std::make_unique<OrvelApp>(collaborators);
        Q_UNUSED(server);
    }

    OverallAppState *state() const { return app->overallAppState(); }
    NavigationState *navigation() const { return state()->navigationState(); }
    ContentColumnView *contentColumn() const { return app->mainWindow()->contentView()->contentColumn(); }

    bool show()
    {
        navigation()->setSelectedListType(std::nullopt);
        app->mainWindow()->resize(1200, 800);
        app->show();
        if (!QTest::qWaitForWindowExposed(app->mainWindow()))
            return false;
        QTest::qWait(300); // the start-up requests (tags, unread) settle
        return true;
    }
};

std::shared_ptr<InMemoryKeychain> loggedInKeychain(const FakeServer &server)
{
    auto keychain = std::make_shared<InMemoryKeychain>();
    keychain->setStored(QStringLiteral("endpoint"), server.linkdingEndpoint());
    keychain->setStored(QStringLiteral("secret"), server.token());
    keychain->setStored(QStringLiteral("autoSyncUnread"), QStringLiteral("false"));
    return keychain;
}

struct ListRun {
    qint64 elapsedMs = -1;
    qint64 longestStallMs = -1;
    qint64 guiCpuMs = -1; // the GUI thread's own processor time, for telling its work from waiting
};

qint64 threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Asks for the next page of the list type as soon as the previous one is in, scrolling the list on
// screen to its end as a user reading on would, while guard lives.
void chasePages(App &app, const ListType &type, QObject *guard)
{
    ListState *lists = app.state()->listState();
    QObject::connect(lists, &ListState::isLoadingChanged, guard, [&app, lists, type, guard] {
        QTimer::singleShot(0, guard, [&app, lists, type] {
            if (auto *view = qobject_cast<ContentView *>(app.contentColumn()->currentView()))
                view->listView()->scrollToBottom();
            const QList<Link> links = lists->links(type);
            if (!lists->isLoading() && lists->canLoadMore(type) && !links.isEmpty())
                lists->loadMoreIfNeeded(type, links.constLast());
        });
    });
}

QListView *listOnScreen(App &app)
{
    QWidget *current = app.contentColumn()->currentView();
    if (auto *view = qobject_cast<ContentView *>(current))
        return view->listView();
    if (auto *view = qobject_cast<DownloadedListView *>(current))
        return view->listView();
    return nullptr;
}

// The list on screen has count rows, all laid out at their heights.
bool listSettled(App &app, int count)
{
    QListView *list = listOnScreen(app);
    if (!list || list->model()->rowCount() != count || !list->isVisible())
        return false;
    const auto *delegate = qobject_cast<LinkItemDelegate *>(list->itemDelegate());
    return delegate && !delegate->isMeasuring() && list->visualRect(list->model()->index(count - 1, 0)).isValid();
}

QString mixedTitle(int number)
{
    // Right-to-left and left-to-right marks, zero-width space and joiner, combining accents and
    // strokes, emoji (a face, a joined family), Hebrew letters and an override.
    static const QString pieces[] = { QStringLiteral("\u200F"), QStringLiteral("\u200E"), QStringLiteral("\u200B"),
        QStringLiteral("\u200D"), QStringLiteral("e\u0301\u0336"), QStringLiteral("\U0001F600"),
        QStringLiteral("\U0001F469\u200D\U0001F467\u200D\U0001F466"), QStringLiteral("\u05D0\u05D1\u05D2 "),
        QStringLiteral("\u202Eabc\u202C"), QStringLiteral("word ") };
    constexpr int pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    QString title = QString::number(number) + QLatin1Char(' ');
    for (int i = number; title.size() < 512; i = i * 7 + 3)
        title += pieces[i % pieceCount];
    title.truncate(512);
    if (title.back().isHighSurrogate())
        title.chop(1);
    return title;
}

// Every page of the all-bookmarks list, each asked for as soon as the previous one is in, with the
// list scrolled to its end as a user reading on would have it.
ListRun loadAllPages(int count)
{
    ServerThread fake;
    fake.run([&] {
        const QString description
            = QStringLiteral("A description long enough to wrap over a few lines in a list of ordinary width, as many "
                             "saved pages have one: what the page is about, why it was kept, what to read first.");
        for (int i = 0; i < count; ++i) {
            fake.server()->addBookmark({ .url = QStringLiteral("https://example.org/articles/%1").arg(i),
                .title = QStringLiteral("Article number %1 on a subject worth reading").arg(i),
                .description = description,
                .tags = { QStringLiteral("news"), QStringLiteral("tech") } });
        }
    });
    App app(*fake.server(), loggedInKeychain(*fake.server()));
    if (!app.show())
        return {};

    ListState *lists = app.state()->listState();
    const ListType all = ListType::all();
    QObject guard;
    chasePages(app, all, &guard);

    GapMeter meter;
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuAtStart = threadCpuMs();
    qint64 serverCpuAtStart = 0;
    fake.run([&] { serverCpuAtStart = threadCpuMs(); });
    meter.start();
    app.navigation()->setSelectedListType(all);
    const bool done = waitFor([&] { return lists->links(all).size() == count && !lists->canLoadMore(all); }, 600'000);
    ListRun run;
    run.elapsedMs = timer.elapsed();
    run.longestStallMs = meter.stop();
    run.guiCpuMs = threadCpuMs() - cpuAtStart;
    qint64 serverCpu = 0;
    fake.run([&] { serverCpu = threadCpuMs() - serverCpuAtStart; });
    std::fprintf(stderr, "bench_lists: %d bookmarks: the fake server busy %lld ms\n", count, serverCpu);
    if (!done)
        std::fprintf(
            stderr, "bench_lists: only %lld of %d bookmarks arrived\n", qlonglong(lists->links(all).size()), count);
    return run;
}

// One click on the star of the first row of the tag list; the longest stall from the click until
// the row shows the tag as a favourite.
qint64 favouriteStall(int count)
{
    ServerThread fake;
    fake.run([&] {
        for (int i = 0; i < count; ++i)
            fake.server()->addTag(QStringLiteral("tag-%1").arg(i, 5, 10, QLatin1Char('0')), i % 40);
    });
    App app(*fake.server(), loggedInKeychain(*fake.server()));
    if (!app.show())
        return -1;
    TagState *tags = app.state()->tagState();
    if (!waitFor([&] { return tags->tags().size() == count; }, 120'000))
        return -1;
    app.navigation()->setSelectedListType(ListType::tags());
    QListView *list = app.contentColumn()->tagList();
    if (!list || !waitFor([&] { return list->model()->rowCount() == count; }, 600'000))
        return -1;
    QTest::qWait(200);
    const auto rowShowsFavourite = [&] { return list->model()->index(0, 0).data(TagRole::isFavorite).toBool(); };
    const QPoint star = TagItemDelegate::layout(list->visualRect(list->model()->index(0, 0)), 0, 0).star.center();

    GapMeter meter;
    meter.start();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, star);
    waitFor(rowShowsFavourite, 600'000);
    QTest::qWait(200);
    return meter.stop();
}

// Bookmarks for the list benchmarks: descriptions of many lengths, so that rows wrap differently at
// any two widths.
void addBookmarks(ServerThread &fake, int count, bool unread, const std::function<QString(int)> &title)
{
    fake.run([&] {
        for (int i = 0; i < count; ++i) {
            fake.server()->addBookmark({ .url = QStringLiteral("https://example.org/articles/%1").arg(i),
                .title = title(i),
                .description = QStringLiteral("Description ") + QStringLiteral("text ").repeated((i * 7) % 41),
                .tags = { QStringLiteral("news"), QStringLiteral("tech") },
                .unread = unread });
        }
    });
}

QString plainTitle(int number)
{
    return QStringLiteral("Article number %1 on a subject worth reading").arg(number);
}

// Three times: all bookmarks (count of them, every page loaded) shown again after the unread list;
// the longest stall of each return.
std::vector<double> listReturnStalls(int count)
{
    ServerThread fake;
    addBookmarks(fake, count, false, plainTitle);
    App app(*fake.server(), loggedInKeychain(*fake.server()));
    if (!app.show())
        return {};
    ListState *lists = app.state()->listState();
    const ListType all = ListType::all();
    {
        QObject guard;
        chasePages(app, all, &guard);
        app.navigation()->setSelectedListType(all);
        if (!waitFor([&] { return lists->links(all).size() == count && !lists->canLoadMore(all); }, 600'000))
            return {};
    }
    // One row for "Loading More" while more pages could come; none at the end.
    const int rows = count;
    if (!waitFor([&] { return listSettled(app, rows); }, 600'000))
        return {};
    std::vector<double> stalls;
    for (int round = 0; round < 3; ++round) {
        app.navigation()->setSelectedListType(ListType::downloaded());
        QTest::qWait(300);
        GapMeter meter;
        meter.start();
        app.navigation()->setSelectedListType(all);
        const bool settled = waitFor([&] { return listSettled(app, rows); }, 600'000);
        QTest::qWait(100);
        stalls.push_back(double(meter.stop()));
        if (!settled)
            std::fprintf(stderr, "bench_lists: the list did not settle on its return\n");
    }
    return stalls;
}

// The longest stall from choosing the unread list, with count unread bookmarks loaded, until every
// row is laid out at its height.
double unreadShowStall(int count, const std::function<QString(int)> &title)
{
    ServerThread fake;
    addBookmarks(fake, count, true, title);
    App app(*fake.server(), loggedInKeychain(*fake.server()));
    if (!app.show())
        return -1;
    if (!waitFor([&] { return app.state()->unreadLinks().size() == count; }, 600'000))
        return -1;
    QTest::qWait(200);
    GapMeter meter;
    meter.start();
    QElapsedTimer choosing;
    choosing.start();
    const qint64 cpuBefore = threadCpuMs();
    app.navigation()->setSelectedListType(ListType::downloaded());
    std::fprintf(stderr, "bench_lists: choosing the unread list took %lld ms (GUI thread busy %lld ms)\n",
        choosing.elapsed(), threadCpuMs() - cpuBefore);
    const bool settled = waitFor([&] { return listSettled(app, count); }, 600'000);
    QTest::qWait(100);
    const qint64 stall = meter.stop();
    if (!settled)
        std::fprintf(stderr, "bench_lists: the unread list did not settle\n");
    return double(stall);
}

// The bookmark list and the unread list, count rows each, the list column narrowed and widened by
// the splitter three times; the overlapping rows once the rows have their heights at each width.
int rowsOverlappingAfterResize(int count)
{
    ServerThread fake;
    addBookmarks(fake, count, true, plainTitle);
    App app(*fake.server(), loggedInKeychain(*fake.server()));
    if (!app.show())
        return -1;
    ListState *lists = app.state()->listState();
    QSplitter *splitter = app.app->mainWindow()->contentView()->splitter();
    int overlapping = 0;
    for (const ListType &type : { ListType::all(), ListType::downloaded() }) {
        QObject guard;
        chasePages(app, type, &guard);
        app.navigation()->setSelectedListType(type);
        if (type == ListType::all()
            && !waitFor([&] { return lists->links(type).size() == count && !lists->canLoadMore(type); }, 600'000))
            return -1;
        if (!waitFor([&] { return listSettled(app, count); }, 600'000))
            return -1;
        for (const int width : { 300, 650, 420 }) {
            QList<int> sizes = splitter->sizes();
            const int total = sizes.value(1) + sizes.value(2);
            sizes[1] = width;
            sizes[2] = total - width;
            splitter->setSizes(sizes);
            QListView *list = listOnScreen(app);
            waitFor([&] { return listSettled(app, count) && mismeasuredRows(list).isEmpty(); }, 60'000);
            QTest::qWait(200);
            overlapping += int(overlappingRows(list).size());
        }
    }
    return overlapping;
}

// The Secret Service calls on the GUI thread from the application's start to its first page.
int keyringCallsBeforeFirstPage()
{
    ServerThread fake;
    fake.run([&] {
        fake.server()->addBookmark({ .url = QStringLiteral("https://example.org/a"), .title = QStringLiteral("A") });
    });
    {
        CredentialStore setup;
        setup.setEndpoint(fake.server()->linkdingEndpoint());
        setup.setSecret(fake.server()->token());
        setup.setAutoSyncUnread(false);
    }
    const int before = SecretStore::callsOnGuiThread();
    App app(*fake.server(), nullptr);
    app.app->mainWindow()->resize(1200, 800);
    app.app->show();
    ListState *lists = app.state()->listState();
    const bool shown = waitFor([&] { return !lists->links(ListType::all()).isEmpty(); }, 120'000);
    const int calls = SecretStore::callsOnGuiThread() - before;
    if (!shown)
        std::fprintf(stderr, "bench_lists: the first page did not arrive (no Secret Service?)\n");
    {
        CredentialStore cleanup;
        cleanup.setEndpoint(QString());
        cleanup.setSecret(QString());
    }
    return calls;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("BENCH %s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Runs this program again on a private session bus with an unlocked keyring, when the tools for
// it are there; returns only when it could not.
void reexecOnPrivateKeyring(char *argv[])
{
    if (qEnvironmentVariableIsSet("ORVEL_BENCH_ON_KEYRING"))
        return;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        return;
    qputenv("ORVEL_BENCH_ON_KEYRING", "1");
    const char *script = ORVEL_WITH_KEYRING;
    char *args[] = { const_cast<char *>("dbus-run-session"), const_cast<char *>("--"), const_cast<char *>(script),
        argv[0], argv[1], nullptr };
    execvp("dbus-run-session", args);
}

}

int main(int argc, char *argv[])
{
    reexecOnPrivateKeyring(argv);
    orvel::test::prepareEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    // One group of figures when named: pages, favourite, return, unread, resize or keyring.
    const QString only = QCoreApplication::arguments().value(1);
    const auto wanted = [&only](const char *group) { return only.isEmpty() || only == QLatin1String(group); };

    // The runs alternate, so that a busy spell of the machine falls on both sides of a ratio.
    std::vector<double> smallElapsed, largeElapsed, smallBusy, largeBusy, largeStall;
    for (int round = 0; round < 3 && wanted("pages"); ++round) {
        const ListRun smallRun = loadAllPages(1000);
        const ListRun largeRun = loadAllPages(5000);
        std::fprintf(stderr,
            "bench_lists: all pages of 1000 in %lld ms (GUI thread busy %lld ms), of 5000 in %lld ms "
            "(busy %lld ms, longest stall %lld ms)\n",
            smallRun.elapsedMs, smallRun.guiCpuMs, largeRun.elapsedMs, largeRun.guiCpuMs, largeRun.longestStallMs);
        smallElapsed.push_back(double(smallRun.elapsedMs));
        largeElapsed.push_back(double(largeRun.elapsedMs));
        smallBusy.push_back(double(smallRun.guiCpuMs));
        largeBusy.push_back(double(largeRun.guiCpuMs));
        largeStall.push_back(double(largeRun.longestStallMs));
    }
    if (wanted("pages")) {
        print("list_5000_vs_1000_ratio", median(largeElapsed) / std::max(1.0, median(smallElapsed)), "ratio");
        // The GUI thread's own work, without the time it waits for the fake server, which scans its
        // whole list for every page it answers.
        print("list_5000_vs_1000_gui_busy_ratio", median(largeBusy) / std::max(1.0, median(smallBusy)), "ratio");
        print("list_page_stall_ms_5000", median(largeStall), "ms");
    }

    if (wanted("favourite")) {
        std::vector<double> favourite;
        for (int round = 0; round < 3; ++round)
            favourite.push_back(double(favouriteStall(3000)));
        print("tag_favourite_stall_ms_3000", median(favourite), "ms");
    }

    if (wanted("return")) {
        const std::vector<double> returns = listReturnStalls(5000);
        std::fprintf(stderr, "bench_lists: returns to 5000 bookmarks stalled");
        for (const double stall : returns)
            std::fprintf(stderr, " %.0f", stall);
        std::fprintf(stderr, " ms\n");
        print("list_return_stall_ms_5000", median(returns), "ms");
    }

    if (wanted("unread")) {
        std::vector<double> mixed;
        for (int round = 0; round < 3; ++round)
            mixed.push_back(unreadShowStall(10'000, mixedTitle));
        std::fprintf(stderr, "bench_lists: showing 10000 unread with mixed titles stalled %.0f, %.0f, %.0f ms\n",
            mixed.at(0), mixed.at(1), mixed.at(2));
        print("unread_show_stall_ms_10000_mixed_titles", median(mixed), "ms");
    }

    if (wanted("resize")) {
        std::vector<double> overlapping;
        for (int round = 0; round < 3; ++round)
            overlapping.push_back(double(rowsOverlappingAfterResize(1000)));
        print("rows_overlapping_after_resize", median(overlapping), "count");
    }
    if (wanted("keyring"))
        print("keyring_gui_calls_before_first_page", double(keyringCallsBeforeFirstPage()), "count");
    return 0;
}
