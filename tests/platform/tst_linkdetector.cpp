#include "platform/LinkDetector.h"

#include "TestMain.h"

#include <QTest>

namespace {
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
        QTest::newRow("IDN host") << QString::fromUtf8("https://bücher.de/straße")
                                  << QStringList { QString::fromUtf8("https://bücher.de/straße") };
        QTest::newRow("punycode host") << "http://xn--bcher-kva.de"
                                       << QStringList { QString::fromUtf8("http://bücher.de") };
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

    void findLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);

        QCOMPARE(texts(LinkDetector::findLinks(text)), links);
        QCOMPARE(LinkDetector::containsLink(text), !links.isEmpty());
    }

    void linkFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link"); // null: the text is not one link

        QTest::newRow("link") << "https://example.com/a?b=c#d"
                              << "https://example.com/a?b=c#d";
        QTest::newRow("surrounding spaces and newlines") << " \n\thttps://example.com \n"
                                                         << "https://example.com";
        QTest::newRow("IDN host") << QString::fromUtf8("https://bücher.de") << QString::fromUtf8("https://bücher.de");
        QTest::newRow("port") << "http://localhost:9090"
                              << "http://localhost:9090";

        QTest::newRow("empty") << "" << QString();
        QTest::newRow("whitespace only") << " \n " << QString();
        QTest::newRow("scheme alone") << "http://" << QString();
        QTest::newRow("no scheme") << "www.example.com" << QString();
        QTest::newRow("two links") << "https://a.example https://b.example" << QString();
        QTest::newRow("link with words") << "read https://example.com" << QString();
        QTest::newRow("sentence punctuation after link") << "https://example.com." << QString();
        QTest::newRow("mailto") << "mailto:someone@example.com" << QString();
        QTest::newRow("ftp") << "ftp://example.com" << QString();
        QTest::newRow("javascript holding a link") << "javascript:alert('https://example.com')" << QString();
    }

    void linkFromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);

        const std::optional<QUrl> found = LinkDetector::linkFromText(text);
        QCOMPARE(found.has_value(), !link.isNull());
        if (found)
            QCOMPARE(found->toString(), link);
    }
};

ORVEL_TEST_GUILESS_MAIN(TestLinkDetector)
#include "tst_linkdetector.moc"
