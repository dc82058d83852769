/*
 * Generates a hundred identifiers and requires each to be upper-case version-4 text without
 * braces, with every one distinct.
 */
#include "model/Uuid.h"

#include "TestMain.h"

#include <QRegularExpression>
#include <QSet>

class TestUuid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upperCaseWithoutBraces();
};

void TestUuid::upperCaseWithoutBraces()
{
    // The third group must start with 4 and the fourth group with 8, 9, A or B. Only upper-case
    // hex digits are accepted.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString text = newUuidText();
        QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
        seen.insert(text);
    }
    // A repeated value would shrink the set below 100.
    QCOMPARE(seen.size(), 100);
}

ORVEL_TEST_GUILESS_MAIN(TestUuid)
#include "tst_uuid.moc"
