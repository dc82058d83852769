/*
 * Qt Test cases for TagState: name sorting, loading tags from a fake bookmark client, static
 * helpers that edit a space-separated tag string, and favourites kept in a GroupStore backed by an
 * SQLite file. Before each test, init builds a fresh temporary directory, client, store and state,
 * and cleanup tears them down in reverse. The state's favourites are seeded from whatever the
 * store holds when it is built. Some favourite tests open more GroupStore connections on the same
 * file to check that changes from another connection are merged in, and that a store held past its
 * time-out drops changes.
 */
#include "FakeBookmarkClient.h"
#include "Records.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "platform/GroupStore.h"
#include "tag/FavoriteTags.h"
#include "tag/TagState.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using orvel::test::namesOf;
using orvel::test::waitForTask;

namespace {

// The count defaults to none, so tag("a") and tag("a", 1) are different values wherever Tags are
// compared whole.
Tag tag(const QString &name, std::optional<qint64> occurrences = std::nullopt)
{
    return Tag { name, occurrences };
}
}

class TestTagState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeBookmarkClient> m_client;
    std::shared_ptr<GroupStore> m_store;
    std::unique_ptr<TagState> m_state;

    // Every GroupStore opened on this path shares one database file, which is how the tests stand
    // in for separate programs.
    QString storePath() const { return m_dir->filePath(QStringLiteral("store.sqlite")); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_client = std::make_shared<FakeBookmarkClient>();
        m_store = std::make_shared<GroupStore>(storePath());
        m_state = std::make_unique<TagState>(m_client, m_store, FavoriteTags::read(*m_store));
    }

    void cleanup()
    {
        // The state goes first because it holds the client and store. The directory goes last, so
        // its file is removed only after the store connection is released.
        m_state.reset();
        m_store.reset();
        m_client.reset();
        m_dir.reset();
    }

    void sortedByName_data()
    {
        QTest::addColumn<QList<Tag>>("received");
        QTest::addColumn<QList<Tag>>("sorted");
        // The order is by raw character value: 'A' (0x41) comes before 'a' (0x61), and lowercase
        // 'b' comes after both.
        QTest::newRow("upper case first, no locale") << QList<Tag> { tag("beta"), tag("Alpha"), tag("alpha") }
                                                     << QList<Tag> { tag("Alpha"), tag("alpha"), tag("beta") };
        // The sort is stable: the three "a" tags keep their received order whatever their counts.
        QTest::newRow("equal names keep server order") << QList<Tag> { tag("b"), tag("a", 2), tag("a", 1), tag("a") }
                                                       << QList<Tag> { tag("a", 2), tag("a", 1), tag("a"), tag("b") };
        // A decomposed é composes to U+00E9 and so sorts after "f", and equals the composed é.
        QTest::newRow("canonical composition")
            << QList<Tag> { tag(QStringLiteral("e\u0301x"), 1), tag("f"), tag(QStringLiteral("\u00e9x"), 2) }
            << QList<Tag> { tag("f"), tag(QStringLiteral("e\u0301x"), 1), tag(QStringLiteral("\u00e9x"), 2) };
        // In UTF-16, U+1F600 is a surrogate pair whose first unit is below 0xFFFD, so a unit-wise
        // compare would put it first. By code point, 0x1F600 is greater than 0xFFFD.
        QTest::newRow("code points, not UTF-16 units")
            << QList<Tag> { tag(QStringLiteral("\U0001F600")), tag(QStringLiteral("\uFFFD")) }
            << QList<Tag> { tag(QStringLiteral("\uFFFD")), tag(QStringLiteral("\U0001F600")) };
        // The empty name sorts first, and a name sorts before any longer name it prefixes.
        QTest::newRow("prefix first") << QList<Tag> { tag("ab"), tag("a"), tag("") }
                                      << QList<Tag> { tag(""), tag("a"), tag("ab") };
    }

    void sortedByName()
    {
        QFETCH(QList<Tag>, received);
        QFETCH(QList<Tag>, sorted);
        QCOMPARE(TagState::sortedByName(received), sorted);
    }

    void loadSortsTags()
    {
        m_client->setTags({ tag("beta", 1), tag("Alpha", 2), tag("alpha", 3) });
        QSignalSpy tagsChanged(m_state.get(), &TagState::tagsChanged);

        QVERIFY(waitForTask(m_state->load()).succeeded());

        QCOMPARE(m_state->tags(), (QList<Tag> { tag("Alpha", 2), tag("alpha", 3), tag("beta", 1) }));
        // The first load changes the list from empty, so the signal fires exactly once.
        QCOMPARE(tagsChanged.count(), 1);
        QVERIFY(!m_state->isLoading());
        QVERIFY(!m_state->showLoadingError());

        // The same list again announces nothing.
        QVERIFY(waitForTask(m_state->load()).succeeded());
        QCOMPARE(tagsChanged.count(), 1);
    }

    void secondLoadWhileLoadingSendsNothing()
    {
        m_client->setTags({ tag("a") });
        // The fake client holds its reply until release(), so the first load stays in flight.
        // didLoad is already true at that point.
        m_client->setHolding(true);
        QCoro::Task<> first = m_state->load();
        QVERIFY(m_state->didLoad());
        QVERIFY(m_state->isLoading());

        // With a zero wait the second load still reports finished, and the client is asked for
        // tags only once. So a load started during another returns without calling the client.
        const auto second = waitForTask(m_state->load(), std::chrono::milliseconds(0));
        QVERIFY(second.finished);
        QCOMPARE(m_client->callCount(FakeBookmarkClient::Operation::loadTags), 1);

        // Releasing the held reply lets the first load finish with the one tag.
        m_client->release();
        QVERIFY(waitForTask(std::move(first)).succeeded());
        QCOMPARE(namesOf(m_state->tags()), QStringList { QStringLiteral("a") });
        QVERIFY(!m_state->isLoading());
    }

    void failedLoadKeepsTags()
    {
        m_client->setTags({ tag("kept") });
        QVERIFY(waitForTask(m_state->load()).succeeded());
        m_client->setTags({ tag("new") });
        // The next load fails after the client has been given a different list, so the "kept"
        // check shows that nothing from the failed load is applied.
        m_client->setFailing(true);

        const auto outcome = waitForTask(m_state->load());

        // The task still completes normally; the failure shows only through showLoadingError.
        QVERIFY2(outcome.succeeded(), "a failure is recorded, never thrown");
        QCOMPARE(namesOf(m_state->tags()), QStringList { QStringLiteral("kept") });
        QVERIFY(m_state->showLoadingError());
        QVERIFY(!m_state->isLoading());
        QVERIFY(m_state->didLoad());
    }

    void firstLoadFailingStillSetsDidLoad()
    {
        m_client->setFailing(true);
        QVERIFY(waitForTask(m_state->load()).succeeded());
        // didLoad is set even when the very first load fails and no tags ever arrived.
        QVERIFY(m_state->didLoad());
        QVERIFY(m_state->showLoadingError());
        QVERIFY(m_state->tags().isEmpty());
    }

    void tagText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("contains");
        QTest::addColumn<QString>("adding");
        QTest::addColumn<QString>("removing");
        // Adding always appends a space and the name, even to empty text or text that already has
        // the name. Removing drops every space-separated piece equal to the name and rejoins the
        // rest with single spaces.
        QTest::newRow("empty text") << ""
                                    << "a" << false << " a"
                                    << "";
        QTest::newRow("only the name") << "a"
                                       << "a" << true << "a a"
                                       << "";
        QTest::newRow("another name") << "b"
                                      << "a" << false << "b a"
                                      << "b";
        QTest::newRow("name twice after another") << "b a a"
                                                  << "a" << true << "b a a a"
                                                  << "b";
        QTest::newRow("doubled space kept") << "b  c"
                                            << "a" << false << "b  c a"
                                            << "b  c";
        // Split on single spaces, " a " gives "", "a", "". Dropping "a" and rejoining leaves one
        // space, and adding gives " a " + "a", which is " a  a".
        QTest::newRow("leading and trailing space") << " a "
                                                    << "a" << true << " a  a"
                                                    << " ";
        QTest::newRow("prefix of a piece") << "ab"
                                           << "a" << false << "ab a"
                                           << "ab";
        QTest::newRow("case-sensitive") << "A"
                                        << "a" << false << "A a"
                                        << "A";
    }

    void tagText()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(bool, contains);
        QFETCH(QString, adding);
        QFETCH(QString, removing);

        QCOMPARE(TagState::tagsStringContains(text, tag(name)), contains);
        QCOMPARE(TagState::addingTag(tag(name), text), adding);
        QCOMPARE(TagState::removingTag(tag(name), text), removing);
    }

    void favoritesCompareWholeTags()
    {
        const Tag news = tag("news", 3);
        const Tag newsOtherCount = tag("news", 4);
        QSignalSpy changed(m_state.get(), &TagState::favoriteTagsChanged);

        // A favourite is matched with its count, so the same name with 4 occurrences is not a
        // favourite yet.
        m_state->toggleFavorite(news);
        QVERIFY(m_state->isTagFavorite(news));
        QVERIFY(!m_state->isTagFavorite(newsOtherCount));

        // Toggling the other count adds a second entry instead of removing the first.
        m_state->toggleFavorite(newsOtherCount);
        QCOMPARE(m_state->favoriteTags(), (QList<Tag> { news, newsOtherCount }));
        QCOMPARE(FavoriteTags::read(*m_store), m_state->favoriteTags());

        m_state->toggleFavorite(news);
        QCOMPARE(m_state->favoriteTags(), QList<Tag> { newsOtherCount });
        // Each of the three toggles fires the signal once.
        QCOMPARE(changed.count(), 3);
    }

    void removeFavoriteRemovesEveryEqualCopy()
    {
        const Tag news = tag("news");
        m_state->addFavorite(news);
        m_state->addFavorite(tag("tech"));
        // Adding the same tag again stores a duplicate.
        m_state->addFavorite(news);
        // The same tag as another program may spell it, and a row no version reads.
        m_store->append(
            FavoriteTags::storeKey, QJsonObject { { "name", "news" }, { "occurrences", QJsonValue::Null } });
        m_store->append(FavoriteTags::storeKey, QJsonValue(QStringLiteral("not a tag")));
        // This add rereads the store first, so the directly appended row appears, read as
        // tag("news"). The row that is not an object is left out.
        m_state->addFavorite(tag("news", 1));
        QCOMPARE(namesOf(m_state->favoriteTags()), (QStringList { "news", "tech", "news", "news", "news" }));

        // The store row with a null count equals tag("news"), so it is removed along with both
        // added copies. tag("news", 1) stays.
        m_state->removeFavorite(news);

        QCOMPARE(m_state->favoriteTags(), (QList<Tag> { tag("tech"), tag("news", 1) }));
        QCOMPARE(FavoriteTags::read(*m_store), m_state->favoriteTags());
        // The unreadable row is not ours to drop.
        QCOMPARE(m_store->read(FavoriteTags::storeKey).size(), 3);
    }

    void favoritesOfAnotherConnectionAreKept()
    {
        // The share tool: its own connection and state, started before any favourite existed.
        auto otherStore = std::make_shared<GroupStore>(storePath());
        // This second state has its own connection to the same file. It is seeded before any
        // favourite exists, so it starts empty.
        TagState other(m_client, otherStore, FavoriteTags::read(*otherStore));

        m_state->addFavorite(tag("a"));
        other.addFavorite(tag("b"));
        m_state->addFavorite(tag("c"));
        other.toggleFavorite(tag("d"));

        const QList<Tag> all = { tag("a"), tag("b"), tag("c"), tag("d") };
        // Each change rereads the store before writing, so the other state sees all four
        // favourites after its own toggle.
        QCOMPARE(other.favoriteTags(), all);
        QCOMPARE(FavoriteTags::read(*m_store), all);
        // Each program's list catches up at its own next change.
        QCOMPARE(m_state->favoriteTags(), all.mid(0, 3));
        // Removing "b", which this state has never held locally, still works because the removal
        // starts from the stored list.
        m_state->removeFavorite(tag("b"));
        QCOMPARE(m_state->favoriteTags(), (QList<Tag> { tag("a"), tag("c"), tag("d") }));
        QCOMPARE(FavoriteTags::read(*otherStore), m_state->favoriteTags());

        // A new state of the first program starts from the stored list.
        TagState restarted(m_client, m_store, FavoriteTags::read(*m_store));
        QCOMPARE(restarted.favoriteTags(), m_state->favoriteTags());
    }

    void refusedStoreChangeIsDropped()
    {
        m_state->addFavorite(tag("a"));
        // This connection waits only 50 ms for a busy store before giving up.
        auto shortWait = std::make_shared<GroupStore>(storePath(), std::chrono::milliseconds(50));
        TagState blocked(m_client, shortWait, FavoriteTags::read(*shortWait));
        auto locker = std::make_shared<GroupStore>(storePath());

        // While the other program holds the store past the time-out, a change neither throws nor
        // shows a favourite that was not stored.
        locker->transaction([&] {
            // Writing inside the open transaction keeps the file held by the locker, so the
            // blocked state's changes wait out their 50 ms and are refused.
            locker->append(QStringLiteral("other"), QJsonValue(1));
            blocked.addFavorite(tag("b"));
            blocked.removeFavorite(tag("a"));
        });
        // Neither the add of "b" nor the removal of "a" took effect. The state keeps the list it
        // had before.
        QCOMPARE(blocked.favoriteTags(), QList<Tag> { tag("a") });
        // After the locker's transaction ends, the stored list is still just "a".
        QCOMPARE(FavoriteTags::read(*m_store), QList<Tag> { tag("a") });
    }
};

ORVEL_TEST_GUILESS_MAIN(TestTagState)
#include "tst_tagstate.moc"
