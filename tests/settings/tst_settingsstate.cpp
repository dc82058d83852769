/*
 * Checks SettingsState against in-memory keychains: what a fresh start reads and whether it
 * writes, how each setter writes through and which signals it emits, when the logged-out flag and
 * the auto-sync callback fire, and how background reads, timeouts and failed writes are reported.
 * Two helpers drive it. FlakyKeychain wraps an InMemoryKeychain and makes reads of chosen keys
 * look failed. keychainHolding seeds an InMemoryKeychain with items before a SettingsState is
 * built on it. Each data-driven slot pairs a _data function that adds rows with a body that
 * fetches them by column name, so the names and types in both must match.
 */
#include "settings/SettingsState.h"

#include "InMemoryKeychain.h"
#include "TestMain.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Item names in the store, used both to seed and inspect items and to pick which reads fail; the
// account type is stored under servicekey.
const QString servicekey = QStringLiteral("servicekey");
const QString secretKey = QStringLiteral("secret");
const QString endpointKey = QStringLiteral("endpoint");
const QString metadataEndpointKey = QStringLiteral("metadataEndpoint");
const QString autoSyncKey = QStringLiteral("autoSyncUnread");

// An in-memory store whose reads of chosen keys fail, as when the keyring is briefly unavailable
// between two reads. Writes go to the wrapped store.
class FlakyKeychain final : public OrvelKeychain
{
public:
    // Reads of any key in failingKeys come back as the type's default value and mark the last
    // operation failed; with an empty set every read passes through to the wrapped store
    // unchanged.
    explicit FlakyKeychain(QSet<QString> failingKeys)
        : m_failingKeys(std::move(failingKeys))
    {
    }

    // Public so a test can seed items and inspect written keys directly, without going through the
    // simulated failures.
    InMemoryKeychain store;

private:
    // Runs the real read first and only then records whether this key fails, so m_failed reflects
    // only the latest read. For example, with failingKeys {secret}, secret() returns an empty
    // QString and lastOperationFailed() stays true until the next read of another key or any
    // write.
    template <typename Read> auto read(const QString &key, Read reader) const
    {
        const auto value = reader();
        m_failed = m_failingKeys.contains(key);
        // A failed read answers as a missing item does.
        return m_failed ? decltype(value)() : value;
    }

    // Clears the simulated failure before writing, so after a write lastOperationFailed depends
    // only on the wrapped store.
    template <typename Write> void written(Write write)
    {
        m_failed = false;
        write();
    }

public:
    AccountType accountType() const override
    {
        return read(servicekey, [&] { return store.accountType(); });
    }
    QString secret() const override
    {
        return read(secretKey, [&] { return store.secret(); });
    }
    QString endpoint() const override
    {
        return read(endpointKey, [&] { return store.endpoint(); });
    }
    QString metadataEndpoint() const override
    {
        return read(metadataEndpointKey, [&] { return store.metadataEndpoint(); });
    }
    bool autoSyncUnread() const override
    {
        return read(autoSyncKey, [&] { return store.autoSyncUnread(); });
    }
    void setAccountType(AccountType accountType) override
    {
        written([&] { store.setAccountType(accountType); });
    }
    void setSecret(const QString &secret) override
    {
        written([&] { store.setSecret(secret); });
    }
    void setEndpoint(const QString &endpoint) override
    {
        written([&] { store.setEndpoint(endpoint); });
    }
    void setMetadataEndpoint(const QString &endpoint) override
    {
        written([&] { store.setMetadataEndpoint(endpoint); });
    }
    void setAutoSyncUnread(bool enabled) override
    {
        written([&] { store.setAutoSyncUnread(enabled); });
    }
    // A simulated read failure counts as a failure, and a real failure in the wrapped store still
    // shows through.
    bool lastOperationFailed() const override { return m_failed || store.lastOperationFailed(); }
    QString lastError() const override
    {
        // The message the startup test expects in lastLoadError whenever any key fails.
        return m_failed ? QStringLiteral("The keyring is locked") : store.lastError();
    }

private:
    QSet<QString> m_failingKeys;
    // Mutable because the const read accessors set it through read().
    mutable bool m_failed = false;
};

// The stored items by key.
using Items = QHash<QString, QString>;

// Seeds items with setStored before any SettingsState exists, so the start finds them already
// stored.
std::shared_ptr<InMemoryKeychain> keychainHolding(const QHash<QString, QString> &items)
{
    auto keychain = std::make_shared<InMemoryKeychain>();
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        keychain->setStored(it.key(), it.value());
    return keychain;
}

} // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies the rows for the slot of the
// same name without that suffix.
class TestSettingsState final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With nothing stored, every item reads as missing: the account type falls back to linkding,
    // and logged out follows from the empty secret and endpoint.
    void startsFromAnEmptyStoreWithTheDefaults()
    {
        const auto keychain = std::make_shared<InMemoryKeychain>();
        SettingsState state(keychain);

        QCOMPARE(state.secret(), QString());
        QCOMPARE(state.endpoint(), QString());
        QCOMPARE(state.metadataEndpoint(), QString());
        QCOMPARE(state.autoSyncUnread(), false);
        QCOMPARE(state.accountType(), AccountType::linkding());
        QCOMPARE(state.isLoggedOut(), true);
        QCOMPARE(state.lastSaveError(), QString());
        QVERIFY(state.lastLoadError().isEmpty());
        QVERIFY(!state.onAutoSyncChanged());
    }

    // The rows cover an empty store, every item stored, no account type or sync flag, each key
    // failing alone, and all keys failing. Every failing row starts from the full store, so a
    // failed read can be told apart from a missing item.
    void startingWritesNothing_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QSet<QString>>("failingKeys");

        const Items every { { servicekey, QStringLiteral("linkding") }, { secretKey, QStringLiteral("tok\u00e9n") },
            { endpointKey, QStringLiteral("https://links.example.org") },
            { metadataEndpointKey, QStringLiteral("http://127.0.0.1:3000/") },
            { autoSyncKey, QStringLiteral("true") } };
        const Items accountOnly { { secretKey, QStringLiteral("token") },
            { endpointKey, QStringLiteral("https://links.example.org") } };
        QTest::newRow("empty store") << Items() << QSet<QString>();
        QTest::newRow("every item") << every << QSet<QString>();
        QTest::newRow("no account type or sync flag") << accountOnly << QSet<QString>();
        // One row per key, named after it, for example "secret unreadable".
        for (const QString &key : { servicekey, secretKey, endpointKey, metadataEndpointKey, autoSyncKey })
            QTest::newRow(qPrintable(key + QStringLiteral(" unreadable"))) << every << QSet<QString> { key };
        QTest::newRow("nothing readable")
            << every << QSet<QString> { servicekey, secretKey, endpointKey, metadataEndpointKey, autoSyncKey };
    }

    // A start only reads: a write would make a keyring without a default collection ask for a new
    // password before any window shows, and would delete a value whose read failed. What could be
    // read is taken, a missing item is its default, and the first failure is told.
    void startingWritesNothing()
    {
        QFETCH(Items, items);
        QFETCH(QSet<QString>, failingKeys);
        auto keychain = std::make_shared<FlakyKeychain>(failingKeys);
        // Seeding with setStored must not appear in writtenKeys, because the check below expects
        // that list to be empty.
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            keychain->store.setStored(it.key(), it.value());

        SettingsState state(keychain);
        // didLoad is checked without waiting, so with this store the load has finished by the time
        // the constructor returns.
        QVERIFY(state.didLoad());

        QCOMPARE(keychain->store.writtenKeys(), QStringList());
        // Every item must still hold its seeded value or stay absent, including items whose read
        // failed; a write after a failed read would have deleted them.
        for (const QString &key : { servicekey, secretKey, endpointKey, metadataEndpointKey, autoSyncKey }) {
            const auto before = items.contains(key) ? std::optional(items.value(key)) : std::nullopt;
            QCOMPARE(keychain->store.stored(key), before);
        }
        // A failing key reads as empty text. For example, in the "secret unreadable" row secret()
        // is empty while endpoint() keeps its seeded value.
        const auto expected
            = [&](const QString &key) { return failingKeys.contains(key) ? QString() : items.value(key); };
        QCOMPARE(state.secret(), expected(secretKey));
        QCOMPARE(state.endpoint(), expected(endpointKey));
        QCOMPARE(state.metadataEndpoint(), expected(metadataEndpointKey));
        // The flag is on only for the stored text true; a missing or unreadable flag gives false.
        QCOMPARE(state.autoSyncUnread(), expected(autoSyncKey) == QLatin1String("true"));
        // linkding in every row: when stored as linkding, and also when missing or unreadable.
        QCOMPARE(state.accountType(), AccountType::linkding());
        // One message however many keys fail, so only the first failure is reported.
        QCOMPARE(state.lastLoadError(), failingKeys.isEmpty() ? QString() : QStringLiteral("The keyring is locked"));
        QVERIFY(state.lastSaveError().isEmpty());
    }

    // The rows assign a value, an empty value and, for the secret, a single space. An empty value
    // expects the item to be removed from the store (nullopt) rather than stored as empty text,
    // while one space is stored as is.
    void everyAssignmentIsWrittenThrough_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("stored");

        QTest::newRow("secret") << secretKey << QStringLiteral("t0ken") << std::optional(QStringLiteral("t0ken"));
        QTest::newRow("secret emptied") << secretKey << QString() << std::optional<QString>();
        QTest::newRow("secret of one space") << secretKey << QStringLiteral(" ") << std::optional(QStringLiteral(" "));
        QTest::newRow("endpoint") << endpointKey << QStringLiteral("https://other.example.org")
                                  << std::optional(QStringLiteral("https://other.example.org"));
        QTest::newRow("endpoint emptied") << endpointKey << QString() << std::optional<QString>();
        QTest::newRow("metadataEndpoint") << metadataEndpointKey << QStringLiteral("http://127.0.0.1:9/")
                                          << std::optional(QStringLiteral("http://127.0.0.1:9/"));
        QTest::newRow("metadataEndpoint emptied") << metadataEndpointKey << QString() << std::optional<QString>();
    }

    void everyAssignmentIsWrittenThrough()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, stored);

        // The starting values differ from every row's value, so the first assignment is a real
        // change and announces exactly once.
        const auto keychain = keychainHolding(
            { { secretKey, QStringLiteral("token") }, { endpointKey, QStringLiteral("https://links.example.org") },
                { metadataEndpointKey, QStringLiteral("http://127.0.0.1:3000") } });
        SettingsState state(keychain);
        // Dispatches on the row's key to the matching setter and getter, so one body covers all
        // three properties.
        const auto assign = [&](const QString &text) {
            if (key == secretKey)
                state.setSecret(text);
            else if (key == endpointKey)
                state.setEndpoint(text);
            else
                state.setMetadataEndpoint(text);
        };
        const auto current = [&] {
            return key == secretKey ? state.secret() : key == endpointKey ? state.endpoint() : state.metadataEndpoint();
        };
        QSignalSpy secretChanged(&state, &SettingsState::secretChanged);
        QSignalSpy endpointChanged(&state, &SettingsState::endpointChanged);
        QSignalSpy metadataChanged(&state, &SettingsState::metadataEndpointChanged);
        // Sums all three signals, so a setter that also announced a neighbouring property would
        // fail the count of one.
        const auto announced
            = [&] { return secretChanged.count() + endpointChanged.count() + metadataChanged.count(); };
        // Empties the written-key record so the final comparison counts only the two assignments
        // below.
        keychain->clearWrittenKeys();

        assign(value);
        QCOMPARE(current(), value);
        QCOMPARE(keychain->stored(key), stored);
        QCOMPARE(announced(), 1);

        // The same text again announces nothing but is written again, restoring an item that
        // went missing in the store meanwhile.
        keychain->setStored(key, QStringLiteral("changed elsewhere"));
        assign(value);
        QCOMPARE(announced(), 1);
        QCOMPARE(keychain->stored(key), stored);
        // Two writes of the same key: the repeated assignment was written, not skipped.
        QCOMPARE(keychain->writtenKeys(), QStringList({ key, key }));
    }

    // A single space counts as set, so being logged out needs an empty secret or endpoint, not
    // merely blank text.
    void isLoggedOut_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("loggedOut");

        QTest::newRow("both set") << QStringLiteral("token") << QStringLiteral("https://links.example.org") << false;
        QTest::newRow("no token") << QString() << QStringLiteral("https://links.example.org") << true;
        QTest::newRow("no endpoint") << QStringLiteral("token") << QString() << true;
        QTest::newRow("neither") << QString() << QString() << true;
        QTest::newRow("one space each") << QStringLiteral(" ") << QStringLiteral(" ") << false;
    }

    void isLoggedOut()
    {
        QFETCH(QString, secret);
        QFETCH(QString, endpoint);
        QFETCH(bool, loggedOut);

        // The state starts logged out from an empty store, so isLoggedOutChanged fires only if
        // both setters leave it logged in. That gives one emission in rows expecting false and
        // none otherwise.
        SettingsState state(std::make_shared<InMemoryKeychain>());
        QSignalSpy changed(&state, &SettingsStateProtocol::isLoggedOutChanged);
        state.setSecret(secret);
        state.setEndpoint(endpoint);

        // Read through a SettingsStateProtocol reference to check that the override gives the same
        // answer through the base type.
        const SettingsStateProtocol &protocol = state;
        QCOMPARE(protocol.isLoggedOut(), loggedOut);
        QCOMPARE(changed.count(), loggedOut ? 0 : 1);
    }

    // Starts logged in. Clearing the endpoint flips the flag once, clearing the secret as well
    // changes nothing, and setting both again flips it back. That makes two announcements in all:
    // one per change of the flag, not one per setter call.
    void loggingOutAndInAnnounces()
    {
        SettingsState state(keychainHolding(
            { { secretKey, QStringLiteral("token") }, { endpointKey, QStringLiteral("https://links.example.org") } }));
        QSignalSpy changed(&state, &SettingsStateProtocol::isLoggedOutChanged);

        state.setEndpoint(QString());
        QCOMPARE(state.isLoggedOut(), true);
        state.setSecret(QString());
        QCOMPARE(changed.count(), 1);
        state.setSecret(QStringLiteral("token"));
        state.setEndpoint(QStringLiteral("https://links.example.org"));
        QCOMPARE(state.isLoggedOut(), false);
        QCOMPARE(changed.count(), 2);
    }

    void autoSyncCallbackRunsOnlyOnARealChangeAfterTheWrite()
    {
        const auto keychain = std::make_shared<InMemoryKeychain>();
        SettingsState state(keychain);
        QSignalSpy changed(&state, &SettingsState::autoSyncUnreadChanged);
        QStringList storedWhenCalled;
        // The callback records what the store held at the moment it ran, showing the flag was
        // written before the callback was called.
        state.setOnAutoSyncChanged([&] { storedWhenCalled.append(keychain->stored(autoSyncKey).value_or(QString())); });
        keychain->clearWrittenKeys();

        state.setAutoSyncUnread(true);
        QCOMPARE(storedWhenCalled, QStringList { QStringLiteral("true") });
        QCOMPARE(changed.count(), 1);

        // Assigning the same value again must not clear every offline copy once more.
        state.setAutoSyncUnread(true);
        QCOMPARE(storedWhenCalled.size(), 1);
        QCOMPARE(changed.count(), 1);

        state.setAutoSyncUnread(false);
        QCOMPARE(storedWhenCalled, QStringList({ QStringLiteral("true"), QStringLiteral("false") }));
        QCOMPARE(changed.count(), 2);
        // Three writes for three assignments: the repeated true is still written, and only the
        // callback and the signal are skipped.
        QCOMPARE(keychain->writtenKeys(), QStringList({ autoSyncKey, autoSyncKey, autoSyncKey }));
    }

    // With no callback set, setting the flag must still write it and must not fail.
    void autoSyncWithoutACallbackOnlyWrites()
    {
        const auto keychain = std::make_shared<InMemoryKeychain>();
        SettingsState state(keychain);
        state.setAutoSyncUnread(true);
        QCOMPARE(keychain->stored(autoSyncKey), std::optional(QStringLiteral("true")));
    }

    // autoSyncCallbackChanged fires on every assignment, including an empty callback and two
    // separate lambdas with identical bodies.
    void everyCallbackAssignmentAnnounces()
    {
        SettingsState state(std::make_shared<InMemoryKeychain>());
        QSignalSpy changed(&state, &SettingsState::autoSyncCallbackChanged);
        state.setOnAutoSyncChanged({});
        state.setOnAutoSyncChanged([] {});
        state.setOnAutoSyncChanged([] {});
        QCOMPARE(changed.count(), 3);
    }

    void readsAndWritesInTheBackgroundAndKeepsWhatWasAssignedMeanwhile()
    {
        const auto keychain = keychainHolding({ { secretKey, QStringLiteral("token") },
            { endpointKey, QStringLiteral("https://links.example.org") }, { autoSyncKey, QStringLiteral("true") } });
        // setHoldBackgroundWork makes the store queue its jobs until releaseBackgroundWork or
        // expireBackgroundWork is called; the count of one below shows the whole load is a single
        // queued job.
        keychain->setHoldBackgroundWork(true);
        SettingsState state(keychain);
        int callbacks = 0;
        state.setOnAutoSyncChanged([&callbacks] { ++callbacks; });
        QSignalSpy loaded(&state, &SettingsState::didLoadChanged);
        QSignalSpy endpointChanged(&state, &SettingsState::endpointChanged);
        QSignalSpy loggedOutChanged(&state, &SettingsStateProtocol::isLoggedOutChanged);

        // Nothing is read in place: until the keyring answers, the defaults show.
        QVERIFY(!state.didLoad());
        QCOMPARE(state.endpoint(), QString());
        QVERIFY(state.isLoggedOut());
        QCOMPARE(keychain->heldBackgroundWork(), 1);
        // Typed while the keyring is read: kept and stored, and the read does not replace it.
        state.setSecret(QStringLiteral("typed"));

        keychain->releaseBackgroundWork();
        // QTRY_COMPARE spins the event loop until the load result arrives and didLoadChanged
        // fires.
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(state.didLoad());
        QCOMPARE(state.endpoint(), QStringLiteral("https://links.example.org"));
        // endpointChanged fires once, as the endpoint goes from empty to its stored value.
        QCOMPARE(endpointChanged.count(), 1);
        // The secret typed during the load wins over the stored token.
        QCOMPARE(state.secret(), QStringLiteral("typed"));
        QVERIFY(!state.isLoggedOut());
        // Logged out flips once, when the loaded endpoint joins the typed secret.
        QCOMPARE(loggedOutChanged.count(), 1);
        QCOMPARE(state.autoSyncUnread(), true);
        // Reading the stored flag deletes no offline copy.
        QCOMPARE(callbacks, 0);
        QCOMPARE(keychain->stored(secretKey), std::optional(QStringLiteral("typed")));
        // Only the typed secret was written; the load itself wrote nothing.
        QCOMPARE(keychain->writtenKeys(), QStringList { secretKey });
        QVERIFY(state.lastLoadError().isEmpty());
        QVERIFY(state.lastSaveError().isEmpty());
        QCOMPARE(keychain->directCalls(), 0);
    }

    void aKeyringThatDoesNotAnswerIsReportedAndNothingIsWritten()
    {
        const auto keychain = keychainHolding({ { endpointKey, QStringLiteral("https://links.example.org") } });
        keychain->setHoldBackgroundWork(true);
        SettingsState state(keychain);
        QSignalSpy loadError(&state, &SettingsState::lastLoadErrorChanged);

        // expireBackgroundWork makes the held load time out; the state then counts as loaded,
        // reports the timeout and keeps its defaults.
        keychain->expireBackgroundWork();
        QTRY_VERIFY(state.didLoad());
        QCOMPARE(state.lastLoadError(), QStringLiteral("The keyring did not answer in time"));
        QCOMPARE(loadError.count(), 1);
        // The stored endpoint does not show, because the load never answered.
        QCOMPARE(state.endpoint(), QString());
        QVERIFY(keychain->writtenKeys().isEmpty());

        // A write that gets no answer is told as not saved.
        state.setEndpoint(QStringLiteral("https://other.example.org"));
        keychain->expireBackgroundWork();
        QTRY_COMPARE(state.lastSaveError(), QStringLiteral("The keyring did not answer in time"));
        // The assigned endpoint stays in memory even though it was not saved.
        QCOMPARE(state.endpoint(), QStringLiteral("https://other.example.org"));
        QCOMPARE(keychain->directCalls(), 0);
    }

    void aFailedWriteIsReportedAndTheAssignedValueKept()
    {
        const auto keychain = std::make_shared<InMemoryKeychain>();
        SettingsState state(keychain);
        QSignalSpy errorChanged(&state, &SettingsState::lastSaveErrorChanged);

        // From here every write fails with the given message until setFailWrites(false).
        keychain->setFailWrites(true, QStringLiteral("No Secret Service is available"));
        state.setSecret(QStringLiteral("token"));
        QCOMPARE(state.secret(), QStringLiteral("token"));
        QCOMPARE(keychain->stored(secretKey), std::nullopt);
        QCOMPARE(state.lastSaveError(), QStringLiteral("No Secret Service is available"));
        QCOMPARE(errorChanged.count(), 1);

        state.setEndpoint(QStringLiteral("https://links.example.org"));
        // A second failed write with the same message does not announce again: the signal follows
        // changes of the error text.
        QCOMPARE(errorChanged.count(), 1);

        keychain->setFailWrites(false);
        // Assigning the same secret again still writes it, and the successful write clears the
        // error, which counts as a second change.
        state.setSecret(QStringLiteral("token"));
        QCOMPARE(state.lastSaveError(), QString());
        QCOMPARE(errorChanged.count(), 2);
        QCOMPARE(keychain->stored(secretKey), std::optional(QStringLiteral("token")));
    }
};

ORVEL_TEST_GUILESS_MAIN(TestSettingsState)
#include "tst_settingsstate.moc"
