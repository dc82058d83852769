/*
 * Checks the navigation state behind the main window. It holds the selected list and detail
 * destination, a stack of detail pages pushed over the selection, the column and sidebar settings,
 * and the items presented for editing. Some properties also take a window step: assigning them
 * asks a WindowRouter to show a window, and the Windows helper records each such show by route.
 * Most setters announce only real changes, while the window step and in-place stack edits run on
 * every call. Selection changes clear or keep the pushed pages depending on whether the item is
 * still the same, and followArchive replaces stored copies with their current archive records.
 */
#include "navigation/NavigationState.h"
#include "platform/WindowRouter.h"

#include "Records.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>

namespace {

// Every default bookmark has id 42, so two calls yield equal records.
Link bookmark(const QString &id = QStringLiteral("42"))
{
    return orvel::test::bookmarkRecord(id);
}

ArchiveLink storedCopy()
{
    return orvel::test::storedCopyRecord(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("42"));
}

// A router whose three windows record each time they are shown.
struct Windows {
    explicit Windows(QObject *context)
    {
        // A recording handler is installed for every route the router knows, so a window that
        // shows unexpectedly also appears in the list.
        for (const QString &route : WindowRouter::routes())
            router.setHandler(route, context, [this, route] { shown.append(route); });
    }

    // The routes whose windows were shown so far, in order. The windows show themselves from the
    // event loop, as windows opened through the desktop would.
    QStringList opened()
    {
        // Pending events are drained before reading, so shows queued by the state are counted
        // before the assertions run.
        QCoreApplication::processEvents();
        return shown;
    }

    WindowRouter router;
    QStringList shown;
};

using ChangeSignal = void (NavigationState::*)();

// A property with a window step: how to assign it a value that opens the window, one that does
// not, the signal that announces it and the route it opens.
struct WindowProperty {
    std::function<void(NavigationState &)> assignOpening;
    std::function<void(NavigationState &)> assignClosed;
    // A pointer to the member signal, which is the form QSignalSpy accepts.
    ChangeSignal signal;
    QString route;
};

// This maps a data-row name to its setters, signal and route. For an unknown name the returned
// std::function members are empty, and calling them throws std::bad_function_call.
WindowProperty windowProperty(const QString &name)
{
    if (name == QLatin1String("showsAddView"))
        return { [](NavigationState &s) { s.setShowsAddView(true); },
            [](NavigationState &s) { s.setShowsAddView(false); }, &NavigationState::showsAddViewChanged,
            QStringLiteral("addLink") };
    if (name == QLatin1String("showsSettings"))
        return { [](NavigationState &s) { s.setShowsSettings(true); },
            [](NavigationState &s) { s.setShowsSettings(false); }, &NavigationState::showsSettingsChanged,
            QStringLiteral("settings") };
    if (name == QLatin1String("presentedEditLink"))
        return { [](NavigationState &s) { s.setPresentedEditLink(bookmark()); },
            [](NavigationState &s) { s.setPresentedEditLink(std::nullopt); },
            &NavigationState::presentedEditLinkChanged, QStringLiteral("editLink") };
    return {};
}

} // namespace

class TestNavigationState final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsAtRestAndOpensNothing()
    {
        Windows windows(this);
        NavigationState state(&windows.router);

        // The state starts on the list of all items with nothing selected, no pushed pages,
        // automatic columns and nothing presented.
        QCOMPARE(state.selectedListType(), std::optional(ListType::all()));
        QVERIFY(!state.selectedDetailDestination());
        QCOMPARE(state.showsSettings(), false);
        QVERIFY(state.detailNavigationStack().isEmpty());
        QCOMPARE(state.columnVisibility(), ColumnVisibility::automatic);
        QCOMPARE(state.showLinkEditorSidebar(), false);
        QVERIFY(!state.presentedEditLink());
        QVERIFY(!state.presentedEditArchiveLink());
        QCOMPARE(state.showsAddView(), false);

        // Constructing the state with a router must not show any window.
        QVERIFY(windows.opened().isEmpty());
    }

    void windowStepRunsOnEveryAssignment_data()
    {
        QTest::addColumn<QString>("property");
        QTest::newRow("showsAddView") << QStringLiteral("showsAddView");
        QTest::newRow("showsSettings") << QStringLiteral("showsSettings");
        QTest::newRow("presentedEditLink") << QStringLiteral("presentedEditLink");
    }

    void windowStepRunsOnEveryAssignment()
    {
        QFETCH(QString, property);
        const WindowProperty p = windowProperty(property);
        Windows windows(this);
        NavigationState state(&windows.router);
        QSignalSpy changed(&state, p.signal);

        p.assignOpening(state);
        // The repeated opening assignment does not change the value, so the signal fires once, but
        // the window step still runs and the route appears twice.
        p.assignOpening(state);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(windows.opened(), QStringList({ p.route, p.route }));

        // The closing assignment changes the value once and announces it, but it opens no window,
        // so the count of shows stays at two.
        p.assignClosed(state);
        p.assignClosed(state);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(windows.opened().size(), 2);
    }

    void anotherBookmarkForEditingOpensTheEditWindowAgain()
    {
        Windows windows(this);
        NavigationState state(&windows.router);
        QSignalSpy changed(&state, &NavigationState::presentedEditLinkChanged);

        state.setPresentedEditLink(bookmark(QStringLiteral("1")));
        state.setPresentedEditLink(bookmark(QStringLiteral("2")));
        // Two different bookmarks are two changes, and each one shows the edit window again.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(state.presentedEditLink(), std::optional(bookmark(QStringLiteral("2"))));
        QCOMPARE(windows.opened(), QStringList({ QStringLiteral("editLink"), QStringLiteral("editLink") }));
    }

    void aStoredCopyPresentedForEditingOpensNoWindow()
    {
        Windows windows(this);
        NavigationState state(&windows.router);
        QSignalSpy changed(&state, &NavigationState::presentedEditArchiveLinkChanged);

        // Presenting a stored copy has no window of its own. Repeating the same copy announces
        // only once, and the bookmark slot is left empty.
        state.setPresentedEditArchiveLink(storedCopy());
        state.setPresentedEditArchiveLink(storedCopy());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state.presentedEditArchiveLink(), std::optional(storedCopy()));
        QVERIFY(!state.presentedEditLink());
        QVERIFY(windows.opened().isEmpty());
    }

    void editSelectedLink_data()
    {
        QTest::addColumn<std::optional<DetailNavigationDestination>>("selection");
        QTest::addColumn<std::optional<Link>>("presentedLink");
        QTest::addColumn<std::optional<ArchiveLink>>("presentedCopy");
        QTest::addColumn<QStringList>("opened");

        using D = DetailNavigationDestination;
        // Editing a bookmark presents it and opens the edit window. A stored copy is presented
        // with no window. A tag, the empty case and no selection present nothing.
        QTest::newRow("bookmark") << std::optional(D::link(bookmark())) << std::optional(bookmark())
                                  << std::optional<ArchiveLink>() << QStringList { QStringLiteral("editLink") };
        QTest::newRow("stored copy") << std::optional(D::archiveLink(storedCopy())) << std::optional<Link>()
                                     << std::optional(storedCopy()) << QStringList();
        QTest::newRow("tag") << std::optional(D::tag(Tag { QStringLiteral("qt"), 2 })) << std::optional<Link>()
                             << std::optional<ArchiveLink>() << QStringList();
        QTest::newRow("empty") << std::optional(D::empty()) << std::optional<Link>() << std::optional<ArchiveLink>()
                               << QStringList();
        QTest::newRow("nothing selected")
            << std::optional<D>() << std::optional<Link>() << std::optional<ArchiveLink>() << QStringList();
    }

    void editSelectedLink()
    {
        QFETCH(std::optional<DetailNavigationDestination>, selection);
        QFETCH(std::optional<Link>, presentedLink);
        QFETCH(std::optional<ArchiveLink>, presentedCopy);
        QFETCH(QStringList, opened);

        Windows windows(this);
        NavigationState state(&windows.router);
        state.setSelectedDetailDestination(selection);
        // The spies are attached after the selection is set, so they count only what
        // editSelectedLink itself announces.
        QSignalSpy linkChanged(&state, &NavigationState::presentedEditLinkChanged);
        QSignalSpy copyChanged(&state, &NavigationState::presentedEditArchiveLinkChanged);

        state.editSelectedLink();

        QCOMPARE(state.presentedEditLink(), presentedLink);
        QCOMPARE(state.presentedEditArchiveLink(), presentedCopy);
        QCOMPARE(linkChanged.count(), presentedLink ? 1 : 0);
        QCOMPARE(copyChanged.count(), presentedCopy ? 1 : 0);
        // Editing never alters the selection.
        QCOMPARE(state.selectedDetailDestination(), selection);
        QCOMPARE(windows.opened(), opened);
    }

    // The detail column shows the selection: selecting another item or list takes the pushed
    // pages away; a newer record of the selected item keeps them.
    void selectingResetsTheDetailColumn_data()
    {
        QTest::addColumn<std::function<void(NavigationState &)>>("select");
        QTest::addColumn<bool>("keepsStack");
        QTest::addColumn<bool>("keepsSelection");

        using D = DetailNavigationDestination;
        Link newer = bookmark();
        newer.unread = true;
        // The pushed pages survive only a newer record of the selected bookmark, which is the same
        // item, or re-selecting the current list. The selection stays equal to the old value only
        // in the same-list case, because a newer record replaces it.
        QTest::newRow("another bookmark")
            << std::function([](NavigationState &s) { s.setSelectedDetailDestination(D::link(bookmark("43"))); })
            << false << false;
        QTest::newRow("a tag") << std::function([](NavigationState &s) {
            s.setSelectedDetailDestination(D::tag(Tag { QStringLiteral("qt"), 2 }));
        }) << false << false;
        QTest::newRow("nothing") << std::function([](NavigationState &s) {
            s.setSelectedDetailDestination(std::nullopt);
        }) << false << false;
        QTest::newRow("newer record of the bookmark")
            << std::function([newer](NavigationState &s) { s.setSelectedDetailDestination(D::link(newer)); }) << true
            << false;
        QTest::newRow("another list") << std::function([](NavigationState &s) {
            s.setSelectedListType(ListType::tagScoped(Tag { QStringLiteral("qt"), 2 }));
        }) << false << false;
        QTest::newRow("the same list") << std::function([](NavigationState &s) {
            s.setSelectedListType(ListType::all());
        }) << true << true;
    }

    void selectingResetsTheDetailColumn()
    {
        QFETCH(std::function<void(NavigationState &)>, select);
        QFETCH(bool, keepsStack);
        QFETCH(bool, keepsSelection);

        // No router is given, since no window step is involved here.
        NavigationState state(nullptr);
        const auto selected = DetailNavigationDestination::link(bookmark());
        const auto pushed = DetailNavigationDestination::archiveLink(storedCopy());
        state.setSelectedDetailDestination(selected);
        state.appendToDetailNavigationStack(pushed);
        // While pages are pushed, the page on top is what the detail column shows.
        QCOMPARE(state.shownDetailDestination(), std::optional(pushed));

        select(state);
        QCOMPARE(state.detailNavigationStack().isEmpty(), !keepsStack);
        QCOMPARE(state.shownDetailDestination() == std::optional(pushed), keepsStack);
        QCOMPARE(state.selectedDetailDestination() == std::optional(selected), keepsSelection);
        if (!keepsStack)
            QCOMPARE(state.shownDetailDestination(), state.selectedDetailDestination());
    }

    // Where a stored copy is shown (the selection, a pushed page) or presented (the sheet's
    // item), it is its record as the archive lists it now: a newer one is taken, one that took its
    // bookmark's copy's place stands in for it, and a copy no longer listed leaves. Bookmarks stay.
    void storedCopiesFollowTheArchive_data()
    {
        QTest::addColumn<QString>("selected"); // "copy", "bookmark" or empty
        QTest::addColumn<QString>("pushed"); // as selected
        QTest::addColumn<bool>("presented"); // the copy is presented for editing
        QTest::addColumn<QList<ArchiveLink>>("listed");
        QTest::addColumn<std::optional<ArchiveLink>>("expected"); // what stands for the copy now

        // C1 is the copy under test, owned by bookmark 42. Renamed keeps id C1, C2 is a new copy
        // of bookmark 42, C3 belongs to bookmark 7, and C4 has no bookmark. The gone listing
        // therefore holds neither C1 nor any other copy of 42.
        const ArchiveLink copy = orvel::test::storedCopyRecord(QStringLiteral("C1"), QStringLiteral("42"));
        ArchiveLink renamed = copy;
        renamed.title = QStringLiteral("Renamed");
        const ArchiveLink replacement = orvel::test::storedCopyRecord(QStringLiteral("C2"), QStringLiteral("42"));
        const ArchiveLink other = orvel::test::storedCopyRecord(QStringLiteral("C3"), QStringLiteral("7"));
        const ArchiveLink unowned = orvel::test::storedCopyRecord(QStringLiteral("C4"), std::nullopt);
        const QList<ArchiveLink> gone { other, unowned };
        // Each of the four placements is crossed with four listings, giving sixteen rows. An empty
        // string marks a slot that holds nothing.
        for (const auto &[where, selected, pushed, presented] : { std::tuple { "selected", "copy", "", false },
                 std::tuple { "pushed over a bookmark", "bookmark", "copy", false },
                 std::tuple { "in the sheet", "", "", true },
                 std::tuple { "selected and in the sheet", "copy", "", true } }) {
            QTest::addRow("%s: newer record", where)
                << selected << pushed << presented << QList<ArchiveLink> { other, renamed } << std::optional(renamed);
            // With C1 no longer listed, the copy now listed for the same bookmark, 42, takes its
            // place.
            QTest::addRow("%s: its bookmark's new copy", where)
                << selected << pushed << presented << QList<ArchiveLink> { replacement, other }
                << std::optional(replacement);
            QTest::addRow("%s: gone", where) << selected << pushed << presented << gone << std::optional<ArchiveLink>();
            QTest::addRow("%s: all gone", where)
                << selected << pushed << presented << QList<ArchiveLink>() << std::optional<ArchiveLink>();
        }
    }

    void storedCopiesFollowTheArchive()
    {
        QFETCH(QString, selected);
        QFETCH(QString, pushed);
        QFETCH(bool, presented);
        QFETCH(QList<ArchiveLink>, listed);
        QFETCH(std::optional<ArchiveLink>, expected);
        using D = DetailNavigationDestination;
        const ArchiveLink copy = orvel::test::storedCopyRecord(QStringLiteral("C1"), QStringLiteral("42"));
        // Builds the starting value for a slot from the row's word: the C1 copy, the default
        // bookmark, or nothing.
        const auto destination = [&copy](const QString &what) -> std::optional<D> {
            if (what == QLatin1String("copy"))
                return D::archiveLink(copy);
            if (what == QLatin1String("bookmark"))
                return D::link(bookmark());
            return std::nullopt;
        };
        // Builds the value the slot should hold after following the archive. A bookmark is
        // unchanged, while a copy becomes the expected record or disappears.
        const auto followed = [&expected](const QString &what) -> std::optional<D> {
            if (what == QLatin1String("bookmark"))
                return D::link(bookmark());
            if (what == QLatin1String("copy") && expected)
                return D::archiveLink(*expected);
            return std::nullopt;
        };

        NavigationState state(nullptr);
        state.setSelectedDetailDestination(destination(selected));
        if (const std::optional<D> page = destination(pushed))
            state.appendToDetailNavigationStack(*page);
        if (presented)
            state.setPresentedEditArchiveLink(copy);

        state.followArchive(listed);
        QCOMPARE(state.selectedDetailDestination(), followed(selected));
        QList<D> stack;
        // A pushed copy that vanished from the archive is removed from the stack altogether
        // instead of being kept as an empty page.
        if (const std::optional<D> page = followed(pushed))
            stack.append(*page);
        QCOMPARE(state.detailNavigationStack(), stack);
        // The sheet's copy follows the archive only if it was presented. Otherwise it must stay
        // empty.
        QCOMPARE(state.presentedEditArchiveLink(), presented ? expected : std::nullopt);
    }

    // Edit acts on the page on top, as the other link commands do.
    void editSelectedLinkEditsThePushedPage()
    {
        Windows windows(this);
        NavigationState state(&windows.router);
        // The selection is a tag, but the bookmark pushed on top is the page that gets edited.
        state.setSelectedDetailDestination(DetailNavigationDestination::tag(Tag { QStringLiteral("qt"), 2 }));
        state.appendToDetailNavigationStack(DetailNavigationDestination::link(bookmark("43")));

        state.editSelectedLink();
        QCOMPARE(state.presentedEditLink(), std::optional(bookmark("43")));
        QCOMPARE(windows.opened(), QStringList { QStringLiteral("editLink") });
    }

    void windowStepsWithoutARouterOpenNothing()
    {
        auto router = std::make_unique<WindowRouter>();
        NavigationState withoutRouter(nullptr);
        NavigationState routerGone(router.get());
        // The router is destroyed while the second state still holds its address. Both states must
        // skip the window step yet still store the assigned values.
        router.reset();

        for (NavigationState *state : { &withoutRouter, &routerGone }) {
            state->setShowsAddView(true);
            state->setShowsSettings(true);
            state->setPresentedEditLink(bookmark());
            QCOMPARE(state->showsAddView(), true);
            QCOMPARE(state->showsSettings(), true);
        }
    }

    void settersAnnounceOnlyChanges()
    {
        NavigationState state(nullptr);
        QSignalSpy listType(&state, &NavigationState::selectedListTypeChanged);
        QSignalSpy destination(&state, &NavigationState::selectedDetailDestinationChanged);
        QSignalSpy columns(&state, &NavigationState::columnVisibilityChanged);
        QSignalSpy sidebar(&state, &NavigationState::showLinkEditorSidebarChanged);

        // Assigning the starting list type is no change and is not announced.
        state.setSelectedListType(ListType::all());
        QCOMPARE(listType.count(), 0);
        state.setSelectedListType(ListType::tagScoped(Tag { QStringLiteral("qt"), 2 }));
        // The same tag-scoped list is announced only once. A different count on the tag makes the
        // list differ, and clearing to nothing is a change too, giving three announcements.
        state.setSelectedListType(ListType::tagScoped(Tag { QStringLiteral("qt"), 2 }));
        QCOMPARE(listType.count(), 1);
        state.setSelectedListType(ListType::tagScoped(Tag { QStringLiteral("qt"), 3 }));
        state.setSelectedListType(std::nullopt);
        QCOMPARE(listType.count(), 3);

        state.setSelectedDetailDestination(DetailNavigationDestination::link(bookmark()));
        state.setSelectedDetailDestination(DetailNavigationDestination::link(bookmark()));
        state.setSelectedDetailDestination(DetailNavigationDestination::empty());
        // The repeated bookmark is announced once, and switching to the empty case is a second
        // change.
        QCOMPARE(destination.count(), 2);

        // The default visibility is automatic, so only the switch to detailOnly is announced.
        state.setColumnVisibility(ColumnVisibility::automatic);
        state.setColumnVisibility(ColumnVisibility::detailOnly);
        QCOMPARE(columns.count(), 1);

        // The sidebar starts hidden, so only the first assignment of true is a change.
        state.setShowLinkEditorSidebar(false);
        state.setShowLinkEditorSidebar(true);
        state.setShowLinkEditorSidebar(true);
        QCOMPARE(sidebar.count(), 1);
    }

    void inPlaceChangesAlwaysAnnounce()
    {
        NavigationState state(nullptr);
        QSignalSpy stack(&state, &NavigationState::detailNavigationStackChanged);
        QSignalSpy sidebar(&state, &NavigationState::showLinkEditorSidebarChanged);
        const auto page = DetailNavigationDestination::link(bookmark());

        state.appendToDetailNavigationStack(page);
        state.appendToDetailNavigationStack(page);
        // Each append announces, even when the page appended is equal to the one already on top.
        QCOMPARE(stack.count(), 2);
        QCOMPARE(state.detailNavigationStack(), QList({ page, page }));

        // A new list with the same elements is no change.
        state.setDetailNavigationStack(QList({ page, page }));
        QCOMPARE(stack.count(), 2);
        state.setDetailNavigationStack({});
        // Clearing the stack is a real change, so it is announced.
        QCOMPARE(stack.count(), 3);

        state.toggleShowLinkEditorSidebar();
        QCOMPARE(state.showLinkEditorSidebar(), true);
        state.toggleShowLinkEditorSidebar();
        QCOMPARE(state.showLinkEditorSidebar(), false);
        // Each toggle flips the value, so each one is announced.
        QCOMPARE(sidebar.count(), 2);
    }
};

ORVEL_TEST_GUILESS_MAIN(TestNavigationState)
#include "tst_navigationstate.moc"
