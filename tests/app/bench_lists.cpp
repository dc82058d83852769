// Figures of the long lists and of the keyring, printed as "BENCH <name> <value> <unit>":
//
//   list_5000_vs_1000_ratio      loading every page of the bookmark list (a user scrolling to its
//                                end) with 5,000 bookmarks, divided by the same with 1,000
//   list_5000_vs_1000_gui_busy_ratio
//                                the same for the processor time of the GUI thread alone
//   list_page_stall_ms_5000      the longest time the GUI thread went without serving a 5 ms timer
//                                while the 5,000 bookmarks arrived
// (each of the two the best of three runs)
//   tag_favourite_stall_ms_3000  the same for one click on a star of the tag list with 3,000 tags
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
#include "TestEnvironment.h"
#include "app/OrvelApp.h"
#include "app/lists/ContentView.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <time.h>
#include <unistd.h>

using orvel::test::FakeServer;
using orvel::test::GapMeter;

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
    QObject::connect(lists, &ListState::isLoadingChanged, &guard, [&] {
        QTimer::singleShot(0, &guard, [&] {
            if (auto *view = qobject_cast<ContentView *>(app.contentColumn()->currentView()))
                view->listView()->scrollToBottom();
            const QList<Link> links = lists->links(all);
            if (!lists->isLoading() && lists->canLoadMore(all) && !links.isEmpty())
                lists->loadMoreIfNeeded(all, links.constLast());
        });
    });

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
        argv[0], nullptr };
    execvp("dbus-run-session", args);
}

}

int main(int argc, char *argv[])
{
    reexecOnPrivateKeyring(argv);
    orvel::test::prepareEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    // The best of three runs of each: a shared machine only ever makes a run slower.
    ListRun small;
    ListRun large;
    for (int round = 0; round < 3; ++round) {
        const ListRun smallRun = loadAllPages(1000);
        const ListRun largeRun = loadAllPages(5000);
        std::fprintf(stderr,
            "bench_lists: all pages of 1000 in %lld ms (GUI thread busy %lld ms), of 5000 in %lld ms "
            "(busy %lld ms, longest stall %lld ms)\n",
            smallRun.elapsedMs, smallRun.guiCpuMs, largeRun.elapsedMs, largeRun.guiCpuMs, largeRun.longestStallMs);
        if (round == 0 || smallRun.elapsedMs < small.elapsedMs)
            small = smallRun;
        if (round == 0 || largeRun.elapsedMs < large.elapsedMs)
            large = largeRun;
    }
    print("list_5000_vs_1000_ratio", double(large.elapsedMs) / double(std::max<qint64>(1, small.elapsedMs)), "ratio");
    // The GUI thread's own work, without the time it waits for the fake server, which scans its
    // whole list for every page it answers.
    print("list_5000_vs_1000_gui_busy_ratio", double(large.guiCpuMs) / double(std::max<qint64>(1, small.guiCpuMs)),
        "ratio");
    print("list_page_stall_ms_5000", double(large.longestStallMs), "ms");
    print("tag_favourite_stall_ms_3000", double(favouriteStall(3000)), "ms");
    print("keyring_gui_calls_before_first_page", double(keyringCallsBeforeFirstPage()), "count");
    return 0;
}
