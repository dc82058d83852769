/*
 * Checks how processInputItems folds shared extension items into one URL, title and description,
 * using fake attachments that each answer two kinds of load. The walk_data rows build item lists
 * from the helper factories, and extensionItems turns each attachment into a FakeProvider. Every
 * provider built for one row writes to a single LoadLog, which walk reads to confirm that no two
 * loads ever ran at the same time. urlLoadNeedsAUrl calls the provider's loadURL directly on an
 * attachment that holds no URL, and checks that the error comes back without loadUrlObject ever
 * being called.
 */
#include "TaskWait.h"
#include "TestMain.h"
#include "model/OrvelError.h"
#include "model/WebsiteInformation.h"
#include "share/ExtensionItem.h"
#include "share/ItemProvider.h"
#include "share/ProviderError.h"
#include "share/SharedItems.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace {

// How a fake attachment answers one kind of load.
enum class Answer {
    notHeld, // the attachment does not hold this kind
    // Delivers the matching ...Value field of FakeAttachment, converted to the load's result type.
    value,
    nothing, // holds the kind but delivers no value
    error, // the load fails with the attachment's own error
};

// Describes one attachment, with one Answer per kind of load. The value fields are read only when
// their Answer is value, so they can stay empty otherwise.
struct FakeAttachment {
    Answer propertyList = Answer::notHeld;
    QVariant propertyListValue;
    Answer url = Answer::notHeld;
    QString urlValue;
};

using Attachments = std::optional<QList<FakeAttachment>>;
using Items = QList<Attachments>;

// Shared by every provider built in one extensionItems call, and owned by the caller, which must
// keep it alive until all loads have finished. outstanding goes up in begin and down in end.
// mostOutstanding keeps the highest outstanding count seen. urlLoads counts calls to
// loadUrlObject, including calls that go on to fail.
struct LoadLog {
    int outstanding = 0;
    int mostOutstanding = 0;
    int urlLoads = 0;
};

// Answers after a turn of the event loop, like a provider handing its value over later, and
// counts the loads running at once.
class FakeProvider final : public ItemProvider
{
public:
    // The log is borrowed, not owned. In walk it is a local that outlives the awaited task.
    FakeProvider(FakeAttachment attachment, LoadLog *log)
        : m_attachment(std::move(attachment))
        , m_log(log)
    {
    }

    // A kind counts as held for every Answer except notHeld, so attachments that answer nothing or
    // error are still loaded, and those rows test how the results are dropped.
    bool hasPropertyListItem() const override { return m_attachment.propertyList != Answer::notHeld; }
    bool canLoadUrl() const override { return m_attachment.url != Answer::notHeld; }

    // end runs before answer, so a load that throws still brings outstanding back down.
    QCoro::Task<std::optional<QVariant>> loadPropertyListItem() override
    {
        co_await begin();
        end();
        co_return answer<QVariant>(m_attachment.propertyList, m_attachment.propertyListValue);
    }

    QCoro::Task<std::optional<QString>> loadUrlObject() override
    {
        // Counted before the wait, so a call that never gets past the sleep still shows up in
        // urlLoadNeedsAUrl.
        ++m_log->urlLoads;
        co_await begin();
        end();
        // The string goes through a QVariant so that both loads can share the one answer helper.
        co_return answer<QString>(m_attachment.url, QVariant(m_attachment.urlValue));
    }

private:
    QCoro::Task<> begin()
    {
        // The pre-increment happens before max is taken. A first load raises outstanding to 1 and
        // the peak to 1. If a second load began before the first one ended, outstanding would
        // reach 2 and so would the peak, which would fail walk's check.
        m_log->mostOutstanding = std::max(m_log->mostOutstanding, ++m_log->outstanding);
        // The 1 ms sleep makes every load finish on a later turn of the event loop, so loads that
        // overlap show up in the log.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    void end() { --m_log->outstanding; }

    // A value converts through QVariant::value. An error throws OrvelError. Both nothing and
    // notHeld give nullopt.
    template <typename T> static std::optional<T> answer(Answer how, const QVariant &value)
    {
        switch (how) {
        case Answer::value:
            return value.value<T>();
        case Answer::error:
            throw OrvelError(QStringLiteral("The provider failed."));
        case Answer::nothing:
        case Answer::notHeld:
            break;
        }
        return std::nullopt;
    }

    FakeAttachment m_attachment;
    LoadLog *m_log;
};

// An empty optional leaves its key out of the map entirely; it is not written as an empty string.
// baseURI is always added, and no walk row expects it to show up in the result.
QVariantMap results(std::optional<QString> title, std::optional<QString> description)
{
    QVariantMap map;
    if (title)
        map.insert(QStringLiteral("title"), *title);
    if (description)
        map.insert(QStringLiteral("description"), *description);
    map.insert(QStringLiteral("baseURI"), QStringLiteral("https://ignored.example/"));
    return map;
}

FakeAttachment propertyList(const QVariant &value)
{
    return { Answer::value, value, Answer::notHeld, QString() };
}

// Wraps the results map under WebsiteInformation::resultsKey() inside a dictionary root, which is
// the property-list shape the walk reads its title and description from.
FakeAttachment pageScript(std::optional<QString> title, std::optional<QString> description)
{
    return propertyList(QVariantMap { { WebsiteInformation::resultsKey(), results(title, description) } });
}

FakeAttachment link(const QString &url)
{
    return { Answer::notHeld, {}, Answer::value, url };
}

// Builds one attachment that answers both loads: the page-script dictionary and the URL.
FakeAttachment pageScriptAndLink(std::optional<QString> title, std::optional<QString> description, const QString &url)
{
    FakeAttachment attachment = pageScript(title, description);
    attachment.url = Answer::value;
    attachment.urlValue = url;
    return attachment;
}

// An item whose Attachments is nullopt keeps its attachments optional empty. An empty list instead
// gives an engaged optional with no providers. The "items without attachments" row covers both
// cases.
QList<ExtensionItem> extensionItems(const Items &items, LoadLog *log)
{
    QList<ExtensionItem> result;
    for (const Attachments &attachments : items) {
        ExtensionItem item;
        if (attachments) {
            item.attachments.emplace();
            for (const FakeAttachment &attachment : *attachments)
                item.attachments->append(std::make_shared<FakeProvider>(attachment, log));
        }
        result.append(item);
    }
    return result;
}

const QString a = QStringLiteral("https://a.example/");
const QString b = QStringLiteral("https://b.example/");

} // namespace

// Both declarations are needed so that QTest::addColumn and QFETCH can carry these types.
Q_DECLARE_METATYPE(Items)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSharedItems final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("description");

        // Passed where a description should be absent, so pageScript leaves the key out.
        const std::nullopt_t none = std::nullopt;
        const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        const auto url = [](const QString &value) { return std::optional<QString>(value); };

        QTest::newRow("no items") << Items {} << std::optional<QString>() << std::optional<QString>()
                                  << std::optional<QString>();
        QTest::newRow("items without attachments")
            << Items { std::nullopt, QList<FakeAttachment> {} } << std::optional<QString>() << std::optional<QString>()
            << std::optional<QString>();
        QTest::newRow("page script and URL in one attachment")
            << Items { QList { pageScriptAndLink(text("T"), text("D"), a) } } << url(a) << text("T") << text("D");
        QTest::newRow("page script and URL in two attachments")
            << Items { QList { pageScript(text("T"), text("D")), link(a) } } << url(a) << text("T") << text("D");
        QTest::newRow("missing description stays absent")
            << Items { QList { pageScript(text("T"), none) } } << std::optional<QString>() << text("T")
            << std::optional<QString>();
        // T2 replaces T1, but the missing description in the second attachment does not erase D1.
        QTest::newRow("missing description keeps the earlier one")
            << Items { QList { pageScript(text("T1"), text("D1")), pageScript(text("T2"), none) } }
            << std::optional<QString>() << text("T2") << text("D1");
        // An empty string counts as a value and replaces the earlier title. It is not treated as
        // missing.
        QTest::newRow("empty title replaces the earlier one")
            << Items { QList { pageScript(text("T1"), text("D1")), pageScript(text(""), none) } }
            << std::optional<QString>() << text("") << text("D1");
        // The second attachment's root is a string list, not a dictionary, so only the first
        // attachment counts.
        QTest::newRow("root that is not a dictionary is ignored")
            << Items { QList { pageScript(text("T"), none), propertyList(QStringList { QStringLiteral("x") }) } }
            << std::optional<QString>() << text("T") << std::optional<QString>();
        QTest::newRow("dictionary without the results entry is ignored")
            << Items { QList { pageScript(text("T"), none),
                   propertyList(QVariantMap { { QStringLiteral("title"), QStringLiteral("not this") } }) } }
            << std::optional<QString>() << text("T") << std::optional<QString>();
        // A single non-text entry discards the whole results map, so even a partial result does
        // not come through.
        QTest::newRow("results that are not all text are ignored")
            << Items { QList { propertyList(QVariantMap {
                   { WebsiteInformation::resultsKey(), QVariantMap { { QStringLiteral("title"), 5 } } } }) } }
            << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("second URL wins") << Items { QList { link(a), link(b) } } << url(b) << std::optional<QString>()
                                         << std::optional<QString>();
        QTest::newRow("page-script-only attachment keeps the earlier URL")
            << Items { QList { link(a), pageScript(text("T"), none) } } << url(a) << text("T")
            << std::optional<QString>();
        // Both loads of the first attachment throw. The walk must still succeed (walk checks
        // succeeded) and keep the URL from the next attachment.
        QTest::newRow("failing loads are dropped")
            << Items { QList { FakeAttachment { Answer::error, {}, Answer::error, {} }, link(a) } } << url(a)
            << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("loads that deliver nothing are dropped")
            << Items { QList { link(a), FakeAttachment { Answer::nothing, {}, Answer::nothing, {} } } } << url(a)
            << std::optional<QString>() << std::optional<QString>();
        // Three items, with no attachments on the middle one. b from the third item replaces a,
        // while T and D from the first item carry through.
        QTest::newRow("later item wins, earlier values stay")
            << Items { QList { pageScriptAndLink(text("T"), text("D"), a) }, std::nullopt, QList { link(b) } } << url(b)
            << text("T") << text("D");
    }

    void walk()
    {
        QFETCH(Items, items);
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, description);

        LoadLog log;
        // The outcome holds either a value or an error, and succeeded is verified before value is
        // read.
        const auto outcome = orvel::test::waitForTask(processInputItems(extensionItems(items, &log)));
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->url, url);
        QCOMPARE(outcome.value->title, title);
        QCOMPARE(outcome.value->description, description);
        // One load at a time, each awaited before the next starts.
        QVERIFY(log.mostOutstanding <= 1);
    }

    // An attachment that holds no URL is not asked for one; the loader fails on its own.
    void urlLoadNeedsAUrl()
    {
        LoadLog log;
        FakeProvider provider(pageScript(QStringLiteral("T"), std::nullopt), &log);
        // The same provider type, now asked through loadURL rather than through the walk.
        const auto outcome = orvel::test::waitForTask(provider.loadURL());
        // The error must be of kind dataNotConvertible, and urlLoads staying at 0 shows that
        // loadUrlObject was never called.
        QVERIFY(outcome.errorIs<ProviderError>(
            [](const ProviderError &error) { return error.kind() == ProviderError::Kind::dataNotConvertible; }));
        QCOMPARE(log.urlLoads, 0);
    }
};

ORVEL_TEST_GUILESS_MAIN(TestSharedItems)
#include "tst_shareditems.moc"
