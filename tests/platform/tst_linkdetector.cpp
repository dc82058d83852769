/*
 * Data-driven Qt tests fix LinkDetector's behaviour in three areas: findLinks and containsLink on
 * free text, linkFromText with textRefusal on text meant to be a single address, and isWebLink on
 * parsed URLs. Each *_data slot fills rows that QTest feeds one at a time into the slot of the
 * same name, which fetches the columns by name and compares. Expected links are compared in their
 * QUrl::toString form, so the rows also fix normalisation, such as punycode shown as Unicode and
 * an upper-case scheme and host lowered.
 */
#include "platform/LinkDetector.h"

#include "TestMain.h"

#include <QTest>

// Registers the enum with the meta-type system so it can serve as a QTest column and be read back
// by QFETCH in linkFromText.
Q_DECLARE_METATYPE(LinkDetector::TextRefusal)

namespace {
// Turns found URLs into their toString form so QCOMPARE on a QStringList shows the normalised text
// on a mismatch; an empty list gives an empty list, which matches the rows that expect no links.
QStringList texts(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result.append(url.toString());
    return result;
}
}

class TestLinkDetector final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows up to "question mark ends sentence" expect links and the rest expect none. Trailing
    // sentence punctuation is cut off ("x," and "y." lose the comma and dot), while balanced
    // parentheses inside a path are kept.
    void findLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");

        QTest::newRow("host only") << "https://example.com" << QStringList { "https://example.com" };
        QTest::newRow("path, query, fragment")
            << "http://example.com/a/b?c=d&e=f#g" << QStringList { "http://example.com/a/b?c=d&e=f#g" };
        QTest::newRow("port") << "https://example.com:8443/x" << QStringList { "https://example.com:8443/x" };
        QTest::newRow("IPv4 host") << "http://127.0.0.1:8080/" << QStringList { "http://127.0.0.1:8080/" };
        QTest::newRow("IPv6 host") << "http://[::1]:8080/" << QStringList { "http://[::1]:8080/" };
        // Both IDN rows expect the Unicode display form: a Unicode host stays as written, and the
        // punycode host xn--bcher-kva.de comes back as bücher.de.
        QTest::newRow("IDN host") << QString::fromUtf8("https://bücher.de/straße")
                                  << QStringList { QString::fromUtf8("https://bücher.de/straße") };
        QTest::newRow("punycode host") << "http://xn--bcher-kva.de"
                                       << QStringList { QString::fromUtf8("http://bücher.de") };
        // Scheme and host are lower-cased, but the path keeps its case ("/Path").
        QTest::newRow("upper-case scheme and host")
            << "HTTPS://Example.COM/Path" << QStringList { "https://example.com/Path" };
        QTest::newRow("surrounding spaces and newlines") << "  \n https://example.com/a \n"
                                                         << QStringList { "https://example.com/a" };
        QTest::newRow("two links in a sentence") << "see https://a.example/x, and http://b.example/y."
                                                 << QStringList { "https://a.example/x", "http://b.example/y" };
        QTest::newRow("links on separate lines")
            << "https://a.example\nhttps://b.example" << QStringList { "https://a.example", "https://b.example" };
        QTest::newRow("in parentheses") << "(see https://example.com/a)" << QStringList { "https://example.com/a" };
        QTest::newRow("balanced parentheses kept")
            << "https://en.wikipedia.org/wiki/Foo_(bar)" << QStringList { "https://en.wikipedia.org/wiki/Foo_(bar)" };
        QTest::newRow("angle brackets") << "<https://example.com/a>" << QStringList { "https://example.com/a" };
        QTest::newRow("double quotes") << "\"https://example.com/a\"" << QStringList { "https://example.com/a" };
        QTest::newRow("question mark ends sentence")
            << "Did you read https://example.com/a?" << QStringList { "https://example.com/a" };

        // Only http and https addresses with a real host count. A missing scheme, a scheme glued
        // to a word, an empty host, a port above 65535 or another scheme all give nothing.
        QTest::newRow("empty") << "" << QStringList {};
        QTest::newRow("plain word") << "bookmark" << QStringList {};
        QTest::newRow("no scheme, www") << "www.example.com" << QStringList {};
        QTest::newRow("no scheme, bare host") << "example.com/page" << QStringList {};
        QTest::newRow("scheme alone") << "http://" << QStringList {};
        QTest::newRow("scheme and port, no host") << "http://:80/" << QStringList {};
        QTest::newRow("port out of range") << "http://example.com:99999/" << QStringList {};
        QTest::newRow("scheme inside a word") << "xhttp://example.com" << QStringList {};
        QTest::newRow("mailto") << "mailto:someone@example.com" << QStringList {};
        QTest::newRow("ftp") << "ftp://example.com/file" << QStringList {};
        QTest::newRow("file") << "file:///etc/hostname" << QStringList {};
        QTest::newRow("javascript") << "javascript:alert(1)" << QStringList {};
    }

    // Also checks that containsLink is true exactly when findLinks returns something, so the two
    // cannot disagree on any row.
    void findLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);

        QCOMPARE(texts(LinkDetector::findLinks(text)), links);
        QCOMPARE(LinkDetector::containsLink(text), !links.isEmpty());
    }

    // Unlike findLinks, the trimmed text must be exactly one address, and trailing punctuation
    // stays part of it. The escape rows fix the output form: %7E and %20 show as ~ and a space, a
    // stray % becomes %25, and a quote and angle brackets are percent-encoded.
    void linkFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link"); // null: the text is not one link
        QTest::addColumn<LinkDetector::TextRefusal>("refusal");

        using R = LinkDetector::TextRefusal;
        // Adds a row whose text is accepted as the given link, so its refusal must be none.
        const auto taken = [](const char *name, const QString &text, const QString &link) {
            QTest::newRow(name) << text << link << R::none;
        };
        taken("link", "https://example.com/a?b=c#d", "https://example.com/a?b=c#d");
        taken("surrounding spaces and newlines", " \n\thttps://example.com \n", "https://example.com");
        taken("IDN host", QString::fromUtf8("https://bücher.de"), QString::fromUtf8("https://bücher.de"));
        taken("port", "http://localhost:9090", "http://localhost:9090");
        // What the server takes ends where the text ends: the punctuation that ends a link in a
        // sentence belongs to the address.
        taken("comma and final dot", "https://en.wikipedia.org/wiki/Washington,_D.C.",
            "https://en.wikipedia.org/wiki/Washington,_D.C.");
        taken("final exclamation mark", "https://example.org/wow!", "https://example.org/wow!");
        taken("final colon and bracket", "https://example.org/smile:)", "https://example.org/smile:)");
        taken("final dot after the host", "https://example.com.", "https://example.com.");
        taken("final comma", "https://example.org/a,", "https://example.org/a,");
        taken("final square bracket", "https://example.org/a]", "https://example.org/a]");
        taken("final apostrophe", "https://example.org/it's'", "https://example.org/it's'");
        taken("final question mark", "https://example.org/a?", "https://example.org/a?");
        taken("final colon", "https://example.org/a:", "https://example.org/a:");
        taken("parentheses inside", "https://example.org/a_(b)_c", "https://example.org/a_(b)_c");
        taken("non-ASCII path", QString::fromUtf8("https://example.org/café"),
            QString::fromUtf8("https://example.org/café"));
        taken("escapes", "https://example.org/%7Euser%20x", "https://example.org/~user x");
        taken("% without hex digits", "https://example.org/100%zz", "https://example.org/100%25zz");
        taken(
            "quote and angle brackets in the path", "https://example.org/a\"b<c>", "https://example.org/a%22b%3Cc%3E");

        // Adds a row with a null link, so linkFromText must return no value, along with the
        // refusal the row expects.
        const auto refused = [](const char *name, const QString &text, R refusal) {
            QTest::newRow(name) << text << QString() << refusal;
        };
        // These rows fix which reason each case gets. Any whitespace left after trimming gives
        // whitespace, even between two valid links. A missing host gives noHost. A parseable
        // non-web scheme gives otherScheme, even when it wraps a link. A bad port or an unclosed
        // IPv6 bracket gives notAUrl.
        refused("empty", "", R::empty);
        refused("whitespace only", " \n ", R::empty);
        refused("space in the host", "https://exa mple.org", R::whitespace);
        refused("space in the path", "https://example.org/a b", R::whitespace);
        refused("line break inside", "https://example.org/a\nb", R::whitespace);
        refused("tab inside", "https://example.org/a\tb", R::whitespace);
        refused("two links", "https://a.example https://b.example", R::whitespace);
        refused("link with words", "read https://example.com", R::whitespace);
        refused("scheme alone", "http://", R::noHost);
        refused("no host", "https:///a", R::noHost);
        refused("one slash", "https:/a", R::noHost);
        refused("no scheme", "www.example.com", R::otherScheme);
        refused("mailto", "mailto:someone@example.com", R::otherScheme);
        refused("ftp", "ftp://example.com", R::otherScheme);
        refused("javascript holding a link", "javascript:alert('https://example.com')", R::otherScheme);
        refused("port out of range", "https://example.org:99999/", R::notAUrl);
        refused("unclosed IPv6 host", "http://[::1", R::notAUrl);
    }

    // Checks that linkFromText and textRefusal agree on every row: an accepted text has the
    // refusal none, and a refused one has no link.
    void linkFromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(LinkDetector::TextRefusal, refusal);

        const std::optional<QUrl> found = LinkDetector::linkFromText(text);
        // Uses isNull rather than isEmpty because the link column is null only for refused rows.
        QCOMPARE(found.has_value(), !link.isNull());
        if (found)
            QCOMPARE(found->toString(), link);
        QCOMPARE(LinkDetector::textRefusal(text), refusal);
    }

    // The one test of a web address, for what is fetched, loaded in a web view or opened outside.
    void isWebLink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");

        QTest::newRow("https") << "https://example.com/a?b#c" << true;
        QTest::newRow("upper-case scheme") << "HTTP://Example.com/" << true;
        QTest::newRow("IPv6 host and port") << "http://[::1]:8080/" << true;
        // The scheme alone is not enough: the address also needs a host, a valid port and an
        // absolute http or https scheme, so a scheme-relative "//example.com/a" fails.
        QTest::newRow("no host") << "http:///a" << false;
        QTest::newRow("no slashes, no host") << "http:example.com" << false;
        QTest::newRow("port out of range") << "http://example.com:99999/" << false;
        QTest::newRow("relative") << "//example.com/a" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.com/" << false;
        QTest::newRow("mailto") << "mailto:someone@example.com" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<p>x</p>" << false;
    }

    void isWebLink()
    {
        QFETCH(QString, address);
        QFETCH(bool, web);
        // The address is parsed by QUrl's constructor before the check, so rows fix how such
        // parsed URLs are judged.
        QCOMPARE(LinkDetector::isWebLink(QUrl(address)), web);
    }
};

// Entry-point macro from TestMain.h that runs the TestLinkDetector slots. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
ORVEL_TEST_GUILESS_MAIN(TestLinkDetector)
#include "tst_linkdetector.moc"
