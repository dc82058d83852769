/*
 * Checks the detail-column destination, which holds exactly one of four cases: a bookmark link, a
 * stored archive copy, a tag, or empty. It checks that only link-like cases carry a URL, that each
 * payload accessor answers only for its own case, and that equality and hashing compare the whole
 * payload. By contrast, isSameItem compares only identity, so a newer record of the same item
 * still counts as the same. The helpers build fixed records so that rows can differ in a single
 * field.
 */
#include "navigation/DetailNavigationDestination.h"

#include "Records.h"
#include "TestMain.h"

#include <QSet>
#include <QTest>

namespace {

// Every bookmark shares id 42 and differs only in its title, which lets rows tell full equality
// apart from identity.
Link bookmark(const QString &title = QStringLiteral("A page"))
{
    Link link = orvel::test::bookmarkRecord(QStringLiteral("42"));
    link.title = title;
    return link;
}

ArchiveLink storedCopy()
{
    return orvel::test::storedCopyRecord(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("42"));
}

// The count defaults to absent, matching a tag read without occurrences.
Tag tagNamed(const QString &name, std::optional<qint64> occurrences = std::nullopt)
{
    return Tag { name, occurrences };
}

} // namespace

class TestDetailNavigationDestination final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void url_data()
    {
        QTest::addColumn<DetailNavigationDestination>("destination");
        QTest::addColumn<std::optional<QUrl>>("url");

        QTest::newRow("link") << DetailNavigationDestination::link(bookmark())
                              << std::optional(QUrl(QStringLiteral("https://example.org/42")));
        // The page's address, not the stored file's.
        QTest::newRow("archiveLink") << DetailNavigationDestination::archiveLink(storedCopy())
                                     << std::optional(QUrl(QStringLiteral(
                                            "https://example.org/copy-6F9619FF-8B86-D011-B42D-00C04FC964FF")));
        // Tags and the empty case have no URL.
        QTest::newRow("tag") << DetailNavigationDestination::tag(tagNamed(QStringLiteral("qt"), 3))
                             << std::optional<QUrl>();
        QTest::newRow("empty") << DetailNavigationDestination::empty() << std::optional<QUrl>();
    }

    void url()
    {
        QFETCH(DetailNavigationDestination, destination);
        QFETCH(std::optional<QUrl>, url);
        QCOMPARE(destination.url(), url);
        // A link counts as selected exactly when a URL exists, which holds only for the link and
        // archiveLink cases.
        QCOMPARE(destination.isLinkSelected(), url.has_value());
    }

    void payloadBelongsToItsCaseOnly()
    {
        const auto destination = DetailNavigationDestination::archiveLink(storedCopy());
        QCOMPARE(destination.kind(), DetailNavigationDestination::Case::archiveLink);
        // The accessor for the active case returns its payload, and the others return nothing. A
        // default-constructed destination is the empty case.
        QCOMPARE(destination.asArchiveLink(), std::optional(storedCopy()));
        QVERIFY(!destination.asLink());
        QVERIFY(!destination.asTag());
        QCOMPARE(DetailNavigationDestination().kind(), DetailNavigationDestination::Case::empty);
    }

    void equalityAndHash_data()
    {
        QTest::addColumn<DetailNavigationDestination>("a");
        QTest::addColumn<DetailNavigationDestination>("b");
        QTest::addColumn<bool>("equal");

        using D = DetailNavigationDestination;
        QTest::newRow("same link") << D::link(bookmark()) << D::link(bookmark()) << true;
        // Equality compares the full record, so a changed title alone makes two links unequal.
        QTest::newRow("link with another title")
            << D::link(bookmark()) << D::link(bookmark(QStringLiteral("B"))) << false;
        QTest::newRow("same stored copy") << D::archiveLink(storedCopy()) << D::archiveLink(storedCopy()) << true;
        QTest::newRow("tags without counts")
            << D::tag(tagNamed(QStringLiteral("qt"))) << D::tag(tagNamed(QStringLiteral("qt"))) << true;
        // A tag's count takes part in equality: a tag with no count and one with 3 differ, and so
        // do counts 3 and 4.
        QTest::newRow("tag with and without count")
            << D::tag(tagNamed(QStringLiteral("qt"), 3)) << D::tag(tagNamed(QStringLiteral("qt"))) << false;
        QTest::newRow("tags with other counts")
            << D::tag(tagNamed(QStringLiteral("qt"), 3)) << D::tag(tagNamed(QStringLiteral("qt"), 4)) << false;
        QTest::newRow("empty") << D::empty() << D() << true;
        // A tag with an empty name is still a tag, not the empty case.
        QTest::newRow("empty and tag") << D::empty() << D::tag(tagNamed(QString())) << false;
    }

    void equalityAndHash()
    {
        QFETCH(DetailNavigationDestination, a);
        QFETCH(DetailNavigationDestination, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Both directions are checked to confirm that equality is symmetric.
        QCOMPARE(b == a, equal);
        if (equal)
            QCOMPARE(qHash(a, 7), qHash(b, 7));
    }

    void isSameItem_data()
    {
        QTest::addColumn<DetailNavigationDestination>("a");
        QTest::addColumn<DetailNavigationDestination>("b");
        QTest::addColumn<bool>("same");

        using D = DetailNavigationDestination;
        // This record has a new title and a flipped unread flag but keeps bookmark id 42, so
        // isSameItem must treat it as the same item.
        Link read = bookmark(QStringLiteral("Renamed"));
        read.unread = !read.unread;
        Link other = bookmark();
        other.id = QStringLiteral("43");
        ArchiveLink downloaded = storedCopy();
        // The failed-download flag changes the record but not the copy's id, so the two are still
        // the same item.
        downloaded.downloadFailed = true;
        ArchiveLink otherCopy = storedCopy();
        otherCopy.id = QStringLiteral("7A9619FF-8B86-D011-B42D-00C04FC964FF");
        QTest::newRow("newer record of a bookmark") << D::link(bookmark()) << D::link(read) << true;
        QTest::newRow("another bookmark") << D::link(bookmark()) << D::link(other) << false;
        QTest::newRow("newer record of a copy") << D::archiveLink(storedCopy()) << D::archiveLink(downloaded) << true;
        QTest::newRow("another copy") << D::archiveLink(storedCopy()) << D::archiveLink(otherCopy) << false;
        // A bookmark and its stored copy are different items even though the copy belongs to that
        // bookmark.
        QTest::newRow("a copy of the bookmark") << D::link(bookmark()) << D::archiveLink(storedCopy()) << false;
        // Tags are matched by name alone, ignoring the count, and that match is case-sensitive: qt
        // and Qt are different items.
        QTest::newRow("tag counted again")
            << D::tag(tagNamed(QStringLiteral("qt"), 3)) << D::tag(tagNamed(QStringLiteral("qt"), 4)) << true;
        QTest::newRow("another tag") << D::tag(tagNamed(QStringLiteral("qt"))) << D::tag(tagNamed(QStringLiteral("Qt")))
                                     << false;
        QTest::newRow("empty") << D::empty() << D::empty() << true;
    }

    void isSameItem()
    {
        QFETCH(DetailNavigationDestination, a);
        QFETCH(DetailNavigationDestination, b);
        QFETCH(bool, same);
        QCOMPARE(a.isSameItem(b), same);
        // Both directions are asserted because isSameItem must be symmetric.
        QCOMPARE(b.isSameItem(a), same);
    }

    void keysASet()
    {
        using D = DetailNavigationDestination;
        const QSet<D> set { D::link(bookmark()), D::link(bookmark()), D::archiveLink(storedCopy()), D::empty(),
            D::tag(tagNamed(QStringLiteral("qt"))), D::tag(tagNamed(QStringLiteral("qt"), 1)) };
        // Six entries give five: the two identical links merge, while the tag without a count and
        // the tag with count 1 stay apart.
        QCOMPARE(set.size(), 5);
        QVERIFY(set.contains(D::link(bookmark())));
        // Set lookup uses full equality, so the same bookmark id with another title is not found.
        QVERIFY(!set.contains(D::link(bookmark(QStringLiteral("B")))));
    }
};

ORVEL_TEST_GUILESS_MAIN(TestDetailNavigationDestination)
#include "tst_detailnavigationdestination.moc"
