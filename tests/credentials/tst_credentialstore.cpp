/*
 * Tests CredentialStore, which keeps a secret, two endpoints, an auto-sync flag and an account
 * type as items under a service name, and reports only its latest call's outcome through
 * lastOperationFailed and lastError. Each test works under a fresh service name, so tests do not
 * read each other's items. Some tests skip depending on whether a session bus exists.
 * runInBackground hands work to another thread, and its task answers with whether that work ran.
 */
#include "credentials/CredentialStore.h"
#include "platform/SecretStore.h"

#include "SecretServiceTesting.h"
#include "TaskWait.h"
#include "TestMain.h"

#include <QTest>
#include <QThread>

#include <memory>

#include <functional>
#include <optional>

// Runs against the real Secret Service of a private session (see with-keyring.sh), except
// noSecretService, which CTest runs once more without any session bus. The raw items are checked
// through SecretStore by their literal keys, since the other program finds them by those keys.
class TestCredentialStore final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsWhenNothingIsStored();
    void textRoundTrip_data();
    void textRoundTrip();
    void emptyTextRemovesItem_data();
    void emptyTextRemovesItem();
    void autoSyncUnreadStoresTrueAndFalse();
    void autoSyncUnreadReading_data();
    void autoSyncUnreadReading();
    void accountType();
    void twoStoresSeeEachOthersWrites();
    void noSecretService();
    void backgroundWorkRunsInOrderOffTheCallingThread();
    void backgroundWorkOfAFrozenServiceGoesUnanswered();
    // Locks the keyring for the rest of the run, so it stays last.
    void lockedKeyringIsReported();

private:
    // Each test its own items, since they all share one keyring.
    static QString freshServiceName()
    {
        // The counter is static, so names go "orvel-test-1", "orvel-test-2" and so on across the
        // whole run, and are never reused.
        static int counter = 0;
        return QStringLiteral("orvel-test-%1").arg(++counter);
    }
    // Reads straight through SecretStore, bypassing CredentialStore. Both a missing item and a
    // failed read give std::nullopt, so a failed read is logged instead of passing silently as
    // absent.
    static std::optional<QString> rawItem(const QString &service, const QString &key)
    {
        const SecretStore::ReadResult read = SecretStore(service).read(key);
        if (read.failed())
            qWarning() << "reading" << key << "failed:" << read.error;
        return read.found() ? std::optional<QString>(read.value) : std::nullopt;
    }
};

namespace {

using Setter = std::function<void(CredentialStore &, const QString &)>;
using Getter = std::function<QString(const CredentialStore &)>;

// Pairs an item key with its setter and getter, so the three text settings share the same data
// rows.
struct TextSetting {
    QString key;
    Setter set;
    Getter get;
};

TextSetting textSetting(const QString &key)
{
    if (key == QLatin1String("secret"))
        return { key, &CredentialStore::setSecret, &CredentialStore::secret };
    if (key == QLatin1String("endpoint"))
        return { key, &CredentialStore::setEndpoint, &CredentialStore::endpoint };
    // Any key other than "secret" and "endpoint" falls through to the metadata endpoint.
    return { key, &CredentialStore::setMetadataEndpoint, &CredentialStore::metadataEndpoint };
}

const QStringList textKeys
    = { QStringLiteral("secret"), QStringLiteral("endpoint"), QStringLiteral("metadataEndpoint") };

} // namespace

void TestCredentialStore::defaultsWhenNothingIsStored()
{
    const CredentialStore store(freshServiceName());

    QCOMPARE(store.secret(), QString());
    QVERIFY(!store.lastOperationFailed());
    QCOMPARE(store.endpoint(), QString());
    QCOMPARE(store.metadataEndpoint(), QString());
    QCOMPARE(store.autoSyncUnread(), false);
    QVERIFY(store.accountType() == AccountType::linkding());
    // A missing item reads as an empty default, not as an error.
    QVERIFY2(!store.lastOperationFailed(), "a missing item is not a failure");
    QCOMPARE(store.lastError(), QString());
}

void TestCredentialStore::textRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    for (const QString &key : textKeys) {
        const QByteArray k = key.toUtf8();
        QTest::addRow("%s plain", k.constData()) << key << QStringLiteral("https://links.example.org/");
        QTest::addRow("%s non-ASCII", k.constData()) << key << QStringLiteral("https://bücher.example/straße?q=東京");
        // A lone space is kept as text: only the truly empty string removes the item.
        QTest::addRow("%s one space", k.constData()) << key << QStringLiteral(" ");
    }
}

void TestCredentialStore::textRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const TextSetting setting = textSetting(key);
    CredentialStore store(freshServiceName());

    setting.set(store, value);
    QVERIFY2(!store.lastOperationFailed(), qPrintable(store.lastError()));
    QCOMPARE(setting.get(store), value);
    // The raw item sits under the same literal key the row names, for example "metadataEndpoint".
    QCOMPARE(rawItem(store.serviceName(), key), std::optional<QString>(value));
}

void TestCredentialStore::emptyTextRemovesItem_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : textKeys)
        QTest::newRow(qPrintable(key)) << key;
}

void TestCredentialStore::emptyTextRemovesItem()
{
    QFETCH(QString, key);
    const TextSetting setting = textSetting(key);
    CredentialStore store(freshServiceName());
    setting.set(store, QStringLiteral("value"));
    QVERIFY(rawItem(store.serviceName(), key));

    // Setting the empty string deletes the item, and the getter then returns an empty string
    // again.
    setting.set(store, QString());
    QVERIFY2(!store.lastOperationFailed(), qPrintable(store.lastError()));
    QVERIFY2(!rawItem(store.serviceName(), key), "the empty text must not be stored");
    QCOMPARE(setting.get(store), QString());

    // Removing what is already gone is no failure either.
    setting.set(store, QString());
    QVERIFY(!store.lastOperationFailed());
}

void TestCredentialStore::autoSyncUnreadStoresTrueAndFalse()
{
    CredentialStore store(freshServiceName());

    store.setAutoSyncUnread(true);
    QVERIFY(!store.lastOperationFailed());
    const QString key = QStringLiteral("autoSyncUnread");
    // The flag is stored as the text "true" or "false".
    QCOMPARE(rawItem(store.serviceName(), key), std::optional<QString>(QStringLiteral("true")));
    QCOMPARE(store.autoSyncUnread(), true);

    store.setAutoSyncUnread(false);
    QCOMPARE(rawItem(store.serviceName(), key), std::optional<QString>(QStringLiteral("false")));
    QCOMPARE(store.autoSyncUnread(), false);
}

void TestCredentialStore::autoSyncUnreadReading_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QStringLiteral("true") << true;
    QTest::newRow("false") << QStringLiteral("false") << false;
    // Only the exact lowercase "true" reads as true. Every other text reads as false, and reading
    // it does not count as a failure.
    QTest::newRow("capitals") << QStringLiteral("TRUE") << false;
    QTest::newRow("capital first") << QStringLiteral("True") << false;
    QTest::newRow("digit one") << QStringLiteral("1") << false;
    QTest::newRow("yes") << QStringLiteral("yes") << false;
    QTest::newRow("trailing space") << QStringLiteral("true ") << false;
    QTest::newRow("leading space") << QStringLiteral(" true") << false;
}

void TestCredentialStore::autoSyncUnreadReading()
{
    QFETCH(QString, stored);
    QFETCH(bool, expected);
    const CredentialStore store(freshServiceName());
    QVERIFY(SecretStore(store.serviceName()).write(QStringLiteral("autoSyncUnread"), stored).ok);

    QCOMPARE(store.autoSyncUnread(), expected);
    QVERIFY(!store.lastOperationFailed());
}

void TestCredentialStore::accountType()
{
    CredentialStore store(freshServiceName());
    const SecretStore raw(store.serviceName());

    store.setAccountType(AccountType::linkding());
    QVERIFY(!store.lastOperationFailed());
    QCOMPARE(
        rawItem(store.serviceName(), QStringLiteral("servicekey")), std::optional<QString>(QStringLiteral("linkding")));
    QVERIFY(store.accountType() == AccountType::linkding());

    // An unrecognised stored account type still reads as linkding, without setting the failure
    // flag.
    QVERIFY(raw.write(QStringLiteral("servicekey"), QStringLiteral("pinboard")).ok);
    QVERIFY(store.accountType() == AccountType::linkding());
    QVERIFY(!store.lastOperationFailed());
}

void TestCredentialStore::twoStoresSeeEachOthersWrites()
{
    const QString service = freshServiceName();
    CredentialStore first(service);
    CredentialStore second(service);
    QCOMPARE(first.endpoint(), QString());
    QCOMPARE(first.autoSyncUnread(), false);

    second.setEndpoint(QStringLiteral("https://links.example.org"));
    second.setAutoSyncUnread(true);
    // Each read goes to the keyring, so the first store sees values the second store wrote.
    QCOMPARE(first.endpoint(), QStringLiteral("https://links.example.org"));
    QCOMPARE(first.autoSyncUnread(), true);

    first.setEndpoint(QString());
    QCOMPARE(second.endpoint(), QString());

    // The default service name reaches the same items as any store made with it.
    CredentialStore byDefault;
    QCOMPARE(byDefault.serviceName(), QStringLiteral(ORVEL_KEYCHAIN_SERVICE));
}

void TestCredentialStore::noSecretService()
{
    if (orvel::test::hasSessionBus())
        QSKIP("runs as its own test, without a session bus");

    // Keeps the home directory inside the test root, so the file check at the end catches anything
    // written to disk.
    QVERIFY(orvel::test::confineHomeToTestRoot());

    CredentialStore store(freshServiceName());
    const QString token = QStringLiteral("cleartext-token-4711");

    const std::function<void()> writes[] = {
        [&] { store.setSecret(token); },
        [&] { store.setEndpoint(QStringLiteral("https://links.example.org")); },
        [&] { store.setMetadataEndpoint(QStringLiteral("https://tolvex.example.org")); },
        [&] { store.setSecret(QString()); },
        [&] { store.setAutoSyncUnread(true); },
        [&] { store.setAccountType(AccountType::linkding()); },
    };
    for (const auto &write : writes) {
        write();
        // Each write fails on its own, and the error does not contain the token.
        QVERIFY(store.lastOperationFailed());
        QVERIFY2(store.lastError().startsWith(QStringLiteral("No Secret Service is available")),
            qPrintable(store.lastError()));
        QVERIFY(!store.lastError().contains(token));
    }

    // Reads return their defaults but still report failure, so callers can tell an unreachable
    // keyring from an empty one.
    QCOMPARE(store.secret(), QString());
    QVERIFY2(store.lastOperationFailed(), "an unreachable keyring must not read as an empty one");
    QVERIFY(!store.lastError().isEmpty());
    QCOMPARE(store.endpoint(), QString());
    QVERIFY(store.lastOperationFailed());
    QCOMPARE(store.metadataEndpoint(), QString());
    QVERIFY(store.lastOperationFailed());
    QCOMPARE(store.autoSyncUnread(), false);
    QVERIFY(store.lastOperationFailed());
    QVERIFY(store.accountType() == AccountType::linkding());
    QVERIFY(store.lastOperationFailed());

    const QStringList files = orvel::test::filesInTestRoot();
    // The failed writes left no file behind as a fallback.
    QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
}

void TestCredentialStore::backgroundWorkRunsInOrderOffTheCallingThread()
{
    if (!orvel::test::hasSessionBus())
        QSKIP("needs the Secret Service");
    CredentialStore store(freshServiceName());
    // The number of keyring calls made on the GUI thread must be the same afterwards, which shows
    // the background work made none there.
    const int blockingCalls = SecretStore::callsOnGuiThread();
    // Filled on the keyring's thread, read here once the work has answered.
    struct Seen {
        QString endpoint;
        // This starts as true, so a work item that never ran cannot pass as a successful read.
        bool failed = true;
        QThread *thread = nullptr;
    };
    auto seen = std::make_shared<Seen>();

    // Given one after another without waiting: the read sees the write before it.
    auto write = store.runInBackground(
        [](OrvelKeychain &keychain) { keychain.setEndpoint(QStringLiteral("https://links.example.org")); });
    auto read = store.runInBackground([seen](OrvelKeychain &keychain) {
        seen->endpoint = keychain.endpoint();
        seen->failed = keychain.lastOperationFailed();
        seen->thread = QThread::currentThread();
    });
    const auto written = orvel::test::waitForTask(std::move(write));
    const auto answered = orvel::test::waitForTask(std::move(read));
    // A true value means the work ran and answered.
    QVERIFY(written.succeeded() && *written.value);
    QVERIFY(answered.succeeded() && *answered.value);
    QCOMPARE(seen->endpoint, QStringLiteral("https://links.example.org"));
    QVERIFY(!seen->failed);
    QVERIFY(seen->thread != QThread::currentThread());
    QCOMPARE(SecretStore::callsOnGuiThread(), blockingCalls);
    // The store's own outcome is its own calls', not the background work's.
    QCOMPARE(store.endpoint(), QStringLiteral("https://links.example.org"));
}

void TestCredentialStore::backgroundWorkOfAFrozenServiceGoesUnanswered()
{
    if (!orvel::test::hasSessionBus())
        QSKIP("needs the Secret Service");
    const QString service = freshServiceName();
    CredentialStore(service).setSecret(QStringLiteral("token"));
    const qint64 keyring = orvel::test::secretServiceProcess();
    QVERIFY(keyring > 0);
    // This store gives the keyring 500 ms before giving up on a call.
    CredentialStore store(service, std::chrono::milliseconds(500));
    auto read = std::make_shared<QString>();
    const auto readSecret = [read](OrvelKeychain &keychain) { *read = keychain.secret(); };

    {
        const orvel::test::StoppedProcess frozen(keyring);
        // The 60-second wait is far longer than the store's 500 ms limit, so the false answer
        // comes from the store giving up, not from the wait ending.
        const auto unanswered = orvel::test::waitForTask(store.runInBackground(readSecret), std::chrono::seconds(60));
        QVERIFY(unanswered.succeeded());
        QVERIFY(!*unanswered.value);
    }
    // Once the service answers again, so does the work given after it.
    auto again = std::make_shared<QString>();
    const auto answered = orvel::test::waitForTask(
        CredentialStore(service, std::chrono::seconds(60)).runInBackground([again](OrvelKeychain &keychain) {
            *again = keychain.secret();
        }),
        std::chrono::seconds(90));
    QVERIFY(answered.succeeded() && *answered.value);
    QCOMPARE(*again, QStringLiteral("token"));
}

void TestCredentialStore::lockedKeyringIsReported()
{
    if (!orvel::test::hasSessionBus())
        QSKIP("needs the Secret Service");

    CredentialStore store(freshServiceName());
    store.setSecret(QStringLiteral("token"));
    QVERIFY(!store.lastOperationFailed());

    // From here on the default collection is locked for the rest of the run.
    QVERIFY(orvel::test::lockDefaultCollection());

    QCOMPARE(store.secret(), QString());
    QVERIFY(store.lastOperationFailed());
    // The error text names the lock, so a locked keyring is not mistaken for a missing secret.
    QVERIFY2(store.lastError().contains(QStringLiteral("locked")), qPrintable(store.lastError()));

    // The flag describes the latest call only.
    QCOMPARE(store.endpoint(), QString());
    QVERIFY(!store.lastOperationFailed());
    QCOMPARE(store.lastError(), QString());
}

ORVEL_TEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
