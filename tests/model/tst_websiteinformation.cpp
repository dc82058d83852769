/*
 * Checks how website information is built from the map a page script returns, and how it is
 * written to and read from JSON. The script map must hold a results entry that is itself a map or
 * hash. Its title, description and baseURI string values are taken verbatim. Any value that is not
 * a string rejects the whole result. In JSON, an absent field is left out when writing and is read
 * as absent when null or missing, while a field of the wrong type fails with its own key.
 */
#include "model/WebsiteInformation.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

Q_DECLARE_METATYPE(std::optional<QVariantMap>)

using namespace modeltest;

class TestWebsiteInformation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromJavaScriptPreprocessing_data();
    void fromJavaScriptPreprocessing();
    void jsonLeavesAbsentFieldsOut();
};

// Wraps a value under the results key, so each row only has to state what the script returned
// there.
static std::optional<QVariantMap> item(const QVariant &results)
{
    return QVariantMap { { WebsiteInformation::resultsKey(), results } };
}

void TestWebsiteInformation::fromJavaScriptPreprocessing_data()
{
    QTest::addColumn<std::optional<QVariantMap>>("input");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<std::optional<QString>>("description");
    QTest::addColumn<std::optional<QString>>("baseURI");

    const std::optional<QString> none;
    const auto text = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };

    // Without a dictionary, without a results key, or with results that are a string or a list,
    // there is no information at all.
    QTest::newRow("no dictionary") << std::optional<QVariantMap>() << false << none << none << none;
    QTest::newRow("no results key") << std::optional<QVariantMap>(
        QVariantMap { { QStringLiteral("other"), QVariantMap() } })
                                    << false << none << none << none;
    QTest::newRow("results not a map") << item(QStringLiteral("title")) << false << none << none << none;
    QTest::newRow("results a list") << item(QVariantList { QStringLiteral("a") }) << false << none << none << none;
    // Extra string keys such as favicon are ignored. Values are kept as given: the spaces around
    // the title stay, and a baseURI that is not a URL is still accepted.
    QTest::newRow("title only") << item(QVariantMap { { QStringLiteral("title"), QStringLiteral("Page") } }) << true
                                << text("Page") << none << none;
    QTest::newRow("all three and an extra key")
        << item(QVariantMap { { QStringLiteral("title"), QStringLiteral(" Page ") },
               { QStringLiteral("description"), QStringLiteral("About") },
               { QStringLiteral("baseURI"), QStringLiteral("not a url") },
               { QStringLiteral("favicon"), QStringLiteral("x.ico") } })
        << true << text(" Page ") << text("About") << text("not a url");
    // An empty results map still yields information, with all three fields absent. An empty string
    // is kept as a present, empty title rather than being treated as absent.
    QTest::newRow("empty map") << item(QVariantMap()) << true << none << none << none;
    QTest::newRow("empty title") << item(QVariantMap { { QStringLiteral("title"), QStringLiteral("") } }) << true
                                 << text("") << none << none;
    // A hash is accepted where a map is expected.
    QTest::newRow("hash instead of map") << item(
        QVariantHash { { QStringLiteral("description"), QStringLiteral("About") } })
                                         << true << none << text("About") << none;
    // Any non-string value fails the whole result: a null, a number even under an unknown key, a
    // boolean, or a nested map. The valid string title beside it does not save the result.
    QTest::newRow("null description") << item(QVariantMap {
        { QStringLiteral("title"), QStringLiteral("Page") }, { QStringLiteral("description"), QVariant() } })
                                      << false << none << none << none;
    QTest::newRow("number in an extra key")
        << item(QVariantMap { { QStringLiteral("title"), QStringLiteral("Page") }, { QStringLiteral("count"), 3 } })
        << false << none << none << none;
    QTest::newRow("boolean title") << item(QVariantMap { { QStringLiteral("title"), true } }) << false << none << none
                                   << none;
    QTest::newRow("nested map") << item(
        QVariantMap { { QStringLiteral("meta"), QVariantMap { { QStringLiteral("a"), QStringLiteral("b") } } } })
                                << false << none << none << none;
}

void TestWebsiteInformation::fromJavaScriptPreprocessing()
{
    QFETCH(std::optional<QVariantMap>, input);
    QFETCH(bool, hasValue);
    QFETCH(std::optional<QString>, title);
    QFETCH(std::optional<QString>, description);
    QFETCH(std::optional<QString>, baseURI);

    const auto information = WebsiteInformation::fromJavaScriptPreprocessing(input);
    // The fields are compared only when a value was expected, because the row values for a failed
    // build are placeholders.
    QCOMPARE(information.has_value(), hasValue);
    if (!information)
        return;
    QCOMPARE(information->title, title);
    QCOMPARE(information->description, description);
    QCOMPARE(information->baseURI, baseURI);
}

void TestWebsiteInformation::jsonLeavesAbsentFieldsOut()
{
    // A present but empty baseURI is written as an empty string, while the absent description is
    // omitted.
    const WebsiteInformation information { QStringLiteral("Page"), std::nullopt, QStringLiteral("") };
    const QJsonObject written = information.toJson();
    QCOMPARE(written, object(R"({"title": "Page", "baseURI": ""})"));

    // A null description decodes as absent, just like the missing baseURI.
    const WebsiteInformation read = WebsiteInformation::fromJson(object(R"({"title": "Page", "description": null})"));
    QCOMPARE(read.title, QStringLiteral("Page"));
    QCOMPARE(read.description, std::nullopt);
    QCOMPARE(read.baseURI, std::nullopt);
    // A number where baseURI expects a string fails, and the error names the baseURI key.
    QCOMPARE(
        decodingErrorKey([] { WebsiteInformation::fromJson(object(R"({"baseURI": 1})")); }), QStringLiteral("baseURI"));
}

ORVEL_TEST_GUILESS_MAIN(TestWebsiteInformation)
#include "tst_websiteinformation.moc"
