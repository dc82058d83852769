/*
 * Tests SecretStore against a Secret Service: values are written, read and removed by key under a
 * service name. Writes and removals return a WriteResult with ok and error text. Reads return a
 * ReadResult whose found(), missing() and failed() keep three cases apart: a stored value (even an
 * empty one), an absent key with no error, and a failure such as no service or a locked keyring,
 * which must never look like an absent key. Each test uses its own service name, so items left by
 * one test cannot affect another.
 */
#include "platform/SecretStore.h"

#include "SecretServiceTesting.h"
#include "TestMain.h"

#include <QTest>

// Runs against the real Secret Service of a private session (see with-keyring.sh), except
// noSecretService, which CTest runs once more without any session bus.
class TestSecretStore final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void missingKeyIsMissing();
    void writeReplacesValue();
    void removeDeletesItem();
    void removeMissingKeySucceeds();
    void servicesAndKeysAreSeparate();
    void noSecretService();
    // Locks the keyring for the rest of the run, so it stays last.
    void lockedCollectionIsAnError();
};

void TestSecretStore::roundTrip_data()
{
    QTest::addColumn<QString>("value");

    // These rows cover text that a store could mangle: a long token, an address, non-ASCII
    // characters, whitespace only, inner newlines, quotes and tabs, and an empty value.
    QTest::newRow("token") << QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    QTest::newRow("url") << QStringLiteral("https://links.example.org:8443/base/");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße – 東京 🔑 ünïcödé");
    QTest::newRow("one space") << QStringLiteral(" ");
    QTest::newRow("inner newline and quotes") << QStringLiteral("line one\n\"line\" 'two'\t");
    QTest::newRow("empty") << QString();
}

void TestSecretStore::roundTrip()
{
    QFETCH(QString, value);
    const SecretStore store(QStringLiteral("orvel-test-roundtrip"));

    const SecretStore::WriteResult written = store.write(QStringLiteral("value"), value);
    QVERIFY2(written.ok, qPrintable(written.error));

    const SecretStore::ReadResult read = store.read(QStringLiteral("value"));
    // found() is checked rather than a non-empty value, because the empty row must read back as
    // stored and not as missing.
    QVERIFY2(read.found(), qPrintable(read.error));
    QCOMPARE(read.value, value);
}

void TestSecretStore::missingKeyIsMissing()
{
    const SecretStore store(QStringLiteral("orvel-test-missing"));

    // A missing key is not a failure: it comes back with no value and no error text.
    const SecretStore::ReadResult read = store.read(QStringLiteral("never-written"));
    QVERIFY(read.missing());
    QVERIFY(read.value.isEmpty());
    QVERIFY(read.error.isEmpty());
}

void TestSecretStore::writeReplacesValue()
{
    const SecretStore store(QStringLiteral("orvel-test-replace"));

    // Writing twice under the same key must leave only the newer value readable.
    QVERIFY(store.write(QStringLiteral("endpoint"), QStringLiteral("https://old.example")).ok);
    QVERIFY(store.write(QStringLiteral("endpoint"), QStringLiteral("https://new.example")).ok);
    QCOMPARE(store.read(QStringLiteral("endpoint")).value, QStringLiteral("https://new.example"));

    // A duplicate item left behind by the first write would survive as the key's value here.
    QVERIFY(store.remove(QStringLiteral("endpoint")).ok);
    QVERIFY(store.read(QStringLiteral("endpoint")).missing());
}

void TestSecretStore::removeDeletesItem()
{
    const SecretStore store(QStringLiteral("orvel-test-remove"));
    QVERIFY(store.write(QStringLiteral("secret"), QStringLiteral("token")).ok);

    const SecretStore::WriteResult removed = store.remove(QStringLiteral("secret"));
    QVERIFY2(removed.ok, qPrintable(removed.error));
    QVERIFY(store.read(QStringLiteral("secret")).missing());
}

void TestSecretStore::removeMissingKeySucceeds()
{
    const SecretStore store(QStringLiteral("orvel-test-remove-missing"));

    // Removing a key that was never written counts as success, so a removal can be repeated.
    const SecretStore::WriteResult removed = store.remove(QStringLiteral("never-written"));
    QVERIFY2(removed.ok, qPrintable(removed.error));
}

void TestSecretStore::servicesAndKeysAreSeparate()
{
    const SecretStore first(QStringLiteral("orvel-test-first"));
    const SecretStore second(QStringLiteral("orvel-test-second"));

    // The key "secret" exists under both services with different values, and "endpoint" exists
    // only under the first, so a lookup that ignored the service or the key would return the wrong
    // item.
    QVERIFY(first.write(QStringLiteral("secret"), QStringLiteral("first token")).ok);
    QVERIFY(second.write(QStringLiteral("secret"), QStringLiteral("second token")).ok);
    QVERIFY(first.write(QStringLiteral("endpoint"), QStringLiteral("https://first.example")).ok);

    QCOMPARE(first.read(QStringLiteral("secret")).value, QStringLiteral("first token"));
    QCOMPARE(second.read(QStringLiteral("secret")).value, QStringLiteral("second token"));
    QVERIFY(second.read(QStringLiteral("endpoint")).missing());

    // Removing one service's key must leave both the other service's item with that key and the
    // same service's other keys untouched.
    QVERIFY(first.remove(QStringLiteral("secret")).ok);
    QVERIFY(first.read(QStringLiteral("secret")).missing());
    QCOMPARE(second.read(QStringLiteral("secret")).value, QStringLiteral("second token"));
    QCOMPARE(first.read(QStringLiteral("endpoint")).value, QStringLiteral("https://first.example"));
}

void TestSecretStore::noSecretService()
{
    if (orvel::test::hasSessionBus())
        QSKIP("runs as its own test, without a session bus");

    // Anything a fallback wrote to the home or runtime folder would land in the test's folder.
    QVERIFY(orvel::test::confineHomeToTestRoot());

    const SecretStore store(QStringLiteral("orvel-test-nobus"));
    // A distinctive value that can be searched for in the error text and in any file left behind.
    const QString marker = QStringLiteral("cleartext-marker-4711");

    const SecretStore::WriteResult written = store.write(QStringLiteral("secret"), marker);
    // Without a service the write fails, and its error text must not repeat the value it was
    // given.
    QVERIFY(!written.ok);
    QVERIFY2(written.error.startsWith(QStringLiteral("No Secret Service is available")), qPrintable(written.error));
    QVERIFY(!written.error.contains(marker));

    const SecretStore::ReadResult read = store.read(QStringLiteral("secret"));
    // A read without a service is a failure, not a missing key, so callers cannot take an absent
    // service for an absent secret.
    QVERIFY(read.failed());
    QVERIFY(read.value.isEmpty());
    QVERIFY2(read.error.contains(QStringLiteral("GNOME Keyring")), qPrintable(read.error));

    // Removal fails too rather than pretending that the item is gone.
    QVERIFY(!store.remove(QStringLiteral("secret")).ok);

    // The store must not have stored the value anywhere else: the test root has to stay empty.
    const QStringList files = orvel::test::filesInTestRoot();
    QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
}

void TestSecretStore::lockedCollectionIsAnError()
{
    if (!orvel::test::hasSessionBus())
        QSKIP("needs the Secret Service");

    const SecretStore store(QStringLiteral("orvel-test-locked"));
    // The item is written while the collection is still open, so the locked read below looks for
    // an item that exists.
    QVERIFY(store.write(QStringLiteral("secret"), QStringLiteral("token")).ok);

    QVERIFY(orvel::test::lockDefaultCollection());

    // The read must fail with an error that mentions the lock, and it must not return the stored
    // value.
    const SecretStore::ReadResult read = store.read(QStringLiteral("secret"));
    QVERIFY2(read.failed(), "a locked item must not read as a missing one");
    QVERIFY(read.value.isEmpty());
    QVERIFY2(read.error.contains(QStringLiteral("locked")), qPrintable(read.error));

    // While the collection is locked, a key that was never written must still read as missing.
    QVERIFY(store.read(QStringLiteral("never-written")).missing());
}

ORVEL_TEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
