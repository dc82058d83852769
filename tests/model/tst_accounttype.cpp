/*
 * Checks that AccountType recognises its one raw value only when the text matches exactly, that
 * rawValue gives that text back, and that allCases holds just that one case. It also checks that
 * hashing follows the raw text and that a default-constructed value counts as the same case.
 */
#include "model/AccountType.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

#include <QSet>

class TestAccountType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromRawValue_data();
    void fromRawValue();
    void rawValueAndCases();
};

// Any change in letter case, any surrounding space and the empty string must all give no type, not
// a normalised match.
void TestAccountType::fromRawValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");

    QTest::newRow("exact") << QStringLiteral("linkding") << true;
    QTest::newRow("capitalised") << QStringLiteral("Linkding") << false;
    QTest::newRow("upper case") << QStringLiteral("LINKDING") << false;
    QTest::newRow("trailing space") << QStringLiteral("linkding ") << false;
    QTest::newRow("leading space") << QStringLiteral(" linkding") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestAccountType::fromRawValue()
{
    QFETCH(QString, text);
    QFETCH(bool, known);

    const std::optional<AccountType> type = AccountType::fromRawValue(text);
    QCOMPARE(type.has_value(), known);
    if (known)
        QCOMPARE(*type, AccountType::linkding());
}

void TestAccountType::rawValueAndCases()
{
    QCOMPARE(AccountType::linkding().rawValue(), QStringLiteral("linkding"));
    QCOMPARE(AccountType::allCases(), QList<AccountType> { AccountType::linkding() });
    QCOMPARE(qHash(AccountType::linkding(), 7), qHash(QStringLiteral("linkding"), 7));
    // The default-constructed AccountType and the named case collapse into one set entry, so the
    // two compare equal and hash alike.
    QCOMPARE((QSet<AccountType> { AccountType(), AccountType::linkding() }).size(), 1);
}

ORVEL_TEST_GUILESS_MAIN(TestAccountType)
#include "tst_accounttype.moc"
