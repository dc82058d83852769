/*
 * Tests TagTextField at two levels: the static helpers suggestions() and selectingSuggestion()
 * through data rows, and the live widget inside a Window. Widget tests type into lineEdit(),
 * record tagsStringEdited with a spy, and read suggestion rows and dividers by object name. Only
 * rows visible to the window are counted, so rows that are still on their way out are ignored. A
 * second line edit gives focus somewhere to go.
 */
#include "views/TagTextField.h"

#include "Records.h"
#include "TestMain.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

using orvel::test::namesOf;

namespace {

// "News" and "news" differ only in case, "renewal" holds "new" mid-word, and "renewal" has no
// count, so its row gets no count label.
const QList<Tag> serverTags {
    { QStringLiteral("News"), 12 },
    { QStringLiteral("news"), 5 },
    { QStringLiteral("newsletter"), 3 },
    { QStringLiteral("renewal"), std::nullopt },
};

// A field in a window next to another focusable widget, so that focus can move away.
struct Window {
    QWidget window;
    // Both widgets become children of the window when the layout adds them, and the window deletes
    // them.
    TagTextField *field = new TagTextField(QStringLiteral("Space-separated tags"));
    QLineEdit *other = new QLineEdit;

    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        // Tags are set before the window shows, so typing alone opens the list.
        field->setAllTags(serverTags);
        window.show();
        window.activateWindow();
    }

    // The rows on screen, rows on their way out excluded.
    QList<QPushButton *> rows() const
    {
        QList<QPushButton *> visible;
        for (QPushButton *row : field->findChildren<QPushButton *>(QStringLiteral("suggestionRow"))) {
            if (row->isVisibleTo(&window))
                visible.append(row);
        }
        return visible;
    }
    QStringList rowNames() const
    {
        QStringList result;
        for (QPushButton *row : rows())
            result.append(row->accessibleName());
        return result;
    }
    int dividers() const
    {
        int count = 0;
        for (QFrame *divider : field->findChildren<QFrame *>(QStringLiteral("suggestionDivider")))
            count += divider->isVisibleTo(&window) ? 1 : 0;
        return count;
    }
    QPushButton *row(const QString &name) const
    {
        for (QPushButton *row : rows()) {
            if (row->accessibleName() == name)
                return row;
        }
        return nullptr;
    }
};

}

class TestTagTextField final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suggestions_data();
    void suggestions();
    void selectingSuggestion_data();
    void selectingSuggestion();
    void typingShowsRowsWithCountsAndDividers();
    void clickingARowReplacesTheWord();
    void listHidesShortlyAfterFocusLoss();
    void hostTextOpensTheList();
};

void TestTagTextField::suggestions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Tag>>("allTags");
    QTest::addColumn<QStringList>("expected");

    // Matches ignore case and can sit anywhere in the name; results keep the order of the tag
    // list.
    QTest::newRow("part of names, in tag order") << QStringLiteral("new") << serverTags
                                                 << QStringList { QStringLiteral("News"), QStringLiteral("news"),
                                                        QStringLiteral("newsletter"), QStringLiteral("renewal") };
    QTest::newRow("the word itself in any case is left out")
        << QStringLiteral("news") << serverTags << QStringList { QStringLiteral("newsletter") };
    QTest::newRow("upper-case typing matches")
        << QStringLiteral("NEWSL") << serverTags << QStringList { QStringLiteral("newsletter") };
    // Words already in the text are compared exactly: "news" drops only the lowercase tag, so
    // "News" stays.
    QTest::newRow("tags in the text are left out, exactly compared")
        << QStringLiteral("news new") << serverTags
        << QStringList { QStringLiteral("News"), QStringLiteral("newsletter"), QStringLiteral("renewal") };
    // After a trailing space there is no current word, so nothing is suggested.
    QTest::newRow("text ending with a space") << QStringLiteral("blog ") << serverTags << QStringList {};
    QTest::newRow("empty text") << QString() << serverTags << QStringList {};
    QTest::newRow("no match") << QStringLiteral("zzz") << serverTags << QStringList {};

    QList<Tag> many;
    QStringList firstSix;
    for (int i = 0; i < 8; ++i) {
        many.append(Tag { QStringLiteral("tag%1").arg(i), i });
        if (i < 6)
            firstSix.append(many.last().name);
    }
    // Eight tags match "ta", and only the first six come back.
    QTest::newRow("at most six, the first ones") << QStringLiteral("ta") << many << firstSix;
    // "tag7" matches only itself, which is left out; "g7" still finds tag7, so each query filters
    // the full list rather than the last six.
    QTest::newRow("another letter filters the whole list again") << QStringLiteral("tag7") << many << QStringList {};
    QTest::newRow("another letter filters the whole list again, 2")
        << QStringLiteral("g7") << many << QStringList { QStringLiteral("tag7") };
}

void TestTagTextField::suggestions()
{
    QFETCH(QString, text);
    QFETCH(QList<Tag>, allTags);
    QFETCH(QStringList, expected);
    QCOMPARE(namesOf(TagTextField::suggestions(text, allTags)), expected);
}

void TestTagTextField::selectingSuggestion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("expected");

    // Everything after the last space is replaced, earlier spacing is kept, and one space is
    // appended.
    QTest::newRow("last word replaced, space added")
        << QStringLiteral("blog new") << QStringLiteral("newsletter") << QStringLiteral("blog newsletter ");
    QTest::newRow("empty word between two spaces stays")
        << QStringLiteral("blog  new") << QStringLiteral("renewal") << QStringLiteral("blog  renewal ");
    QTest::newRow("single word") << QStringLiteral("ne") << QStringLiteral("News") << QStringLiteral("News ");
}

void TestTagTextField::selectingSuggestion()
{
    QFETCH(QString, text);
    QFETCH(QString, picked);
    QFETCH(QString, expected);
    QCOMPARE(TagTextField::selectingSuggestion(Tag { picked, std::nullopt }, text), expected);
}

void TestTagTextField::typingShowsRowsWithCountsAndDividers()
{
    Window w;
    w.field->lineEdit()->setFocus();
    QSignalSpy edited(w.field, &TagTextField::tagsStringEdited);

    QTest::keyClicks(w.field->lineEdit(), QStringLiteral("new"));

    // One signal per keystroke, and the last one carries the whole text.
    QCOMPARE(edited.size(), 3);
    QCOMPARE(edited.last().at(0).toString(), QStringLiteral("new"));
    QCOMPARE(w.rowNames(),
        (QStringList {
            QStringLiteral("News"), QStringLiteral("news"), QStringLiteral("newsletter"), QStringLiteral("renewal") }));
    // Four rows have three dividers between them.
    QCOMPARE(w.dividers(), 3);
    const QLabel *newsCount = w.row(QStringLiteral("News"))->findChild<QLabel *>(QStringLiteral("suggestionCount"));
    QVERIFY(newsCount);
    QCOMPARE(newsCount->text(), QStringLiteral("12"));
    QVERIFY(!w.row(QStringLiteral("renewal"))->findChild<QLabel *>(QStringLiteral("suggestionCount")));

    // The list is part of the layout: the widget below moves down while it shows.
    QTRY_VERIFY(w.other->geometry().top() > w.field->lineEdit()->geometry().bottom() + 40);

    // The space ends the word, so the list closes at once.
    QTest::keyClick(w.field->lineEdit(), Qt::Key_Space);
    QVERIFY(w.rows().isEmpty());
    QVERIFY(!w.field->showSuggestions());
}

void TestTagTextField::clickingARowReplacesTheWord()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->lineEdit()->setFocus();
    QTest::keyClicks(w.field->lineEdit(), QStringLiteral("blog new"));
    // The spy starts after the typing, so it records only the edit made by the click.
    QSignalSpy edited(w.field, &TagTextField::tagsStringEdited);

    QPushButton *row = w.row(QStringLiteral("newsletter"));
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);

    QCOMPARE(w.field->tagsString(), QStringLiteral("blog newsletter "));
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited.at(0).at(0).toString(), QStringLiteral("blog newsletter "));
    QVERIFY(!w.field->showSuggestions());
    QVERIFY(w.rows().isEmpty());
    // The typing goes on in the field.
    QVERIFY(w.field->lineEdit()->hasFocus());
}

void TestTagTextField::listHidesShortlyAfterFocusLoss()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->lineEdit()->setFocus();
    QTest::keyClicks(w.field->lineEdit(), QStringLiteral("new"));
    // "new" matches all four server tags.
    QCOMPARE(w.rows().size(), 4);

    w.other->setFocus(Qt::TabFocusReason);
    QVERIFY(!w.field->lineEdit()->hasFocus());
    // The rows are still there right after focus leaves and disappear only later.
    QCOMPARE(w.rows().size(), 4);
    QTRY_VERIFY(w.rows().isEmpty());
    // Losing focus leaves the text as typed.
    QCOMPARE(w.field->tagsString(), QStringLiteral("new"));

    // The hide that was scheduled runs even when the focus came back in between.
    w.field->lineEdit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(w.field->lineEdit(), Qt::Key_S); // "news": only newsletter
    QCOMPARE(w.rowNames(), QStringList { QStringLiteral("newsletter") });
    // Focus leaves and comes straight back; the check below expects the hide that was scheduled to
    // run anyway.
    w.other->setFocus(Qt::MouseFocusReason);
    w.field->lineEdit()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(w.rows().isEmpty());
    QVERIFY(w.field->lineEdit()->hasFocus());
}

void TestTagTextField::hostTextOpensTheList()
{
    Window w;
    QSignalSpy edited(w.field, &TagTextField::tagsStringEdited);

    // Text set by the host opens the list without taking focus and without emitting
    // tagsStringEdited.
    w.field->setTagsString(QStringLiteral("news"));

    QCOMPARE(w.rowNames(), QStringList { QStringLiteral("newsletter") });
    QVERIFY(!w.field->lineEdit()->hasFocus());
    QCOMPARE(edited.size(), 0);

    // While the list may show, new server tags change its rows.
    w.field->setAllTags({ Tag { QStringLiteral("newsroom"), 1 }, Tag { QStringLiteral("newsletter"), 3 } });
    QCOMPARE(w.rowNames(), (QStringList { QStringLiteral("newsroom"), QStringLiteral("newsletter") }));
    w.field->setAllTags({});
    QVERIFY(w.rows().isEmpty());
}

ORVEL_TEST_MAIN(TestTagTextField)
#include "tst_tagtextfield.moc"
