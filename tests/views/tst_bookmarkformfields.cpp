/*
 * Tests BookmarkFormFields through its setters, its signals and its child widgets found by object
 * name, with favourite tag buttons found by accessible name. The checks fix one rule: the tags
 * text decides each favourite button's state, which is checked exactly when its tag appears as a
 * whole space-separated word. Clicking a button only asks the host, through favoriteToggled.
 * Setter calls from the host never emit the *Edited signals, while typing does. Layout, disabling,
 * focus reporting and the look of the focused field are checked on shown widgets.
 */
#include "views/BookmarkFormFields.h"

#include "TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Two favourites, one built with a second value and one with std::nullopt, so both forms of Tag
// are used.
const Tag news { QStringLiteral("news"), 5 };
const Tag blog { QStringLiteral("blog"), std::nullopt };

// Favourite buttons share the object name favoriteButton. isVisibleTo counts the buttons the form
// would show, even before the form itself is shown, so hidden buttons are not counted.
QList<QPushButton *> favoriteButtons(const BookmarkFormFields &fields)
{
    QList<QPushButton *> visible;
    for (QPushButton *button : fields.findChildren<QPushButton *>(QStringLiteral("favoriteButton"))) {
        if (button->isVisibleTo(&fields))
            visible.append(button);
    }
    return visible;
}

// Matches on accessible name, which the tests expect to equal the tag name, and returns null when
// no button matches.
QPushButton *favoriteButton(const BookmarkFormFields &fields, const QString &name)
{
    for (QPushButton *button : favoriteButtons(fields)) {
        if (button->accessibleName() == name)
            return button;
    }
    return nullptr;
}

// Section headings are told apart from other labels by their bold font. The comparisons below also
// depend on the order in which they are found.
QStringList sectionLabels(const BookmarkFormFields &fields)
{
    QStringList labels;
    for (QLabel *label : fields.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&fields) && label->font().bold())
            labels.append(label->text());
    }
    return labels;
}

}

class TestBookmarkFormFields final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void favoriteState_data();
    void favoriteState();
    void favoritesSectionOnlyWithFavorites();
    void favoritesWrapWithinTheWidth();
    void switchingAFavoriteAsksTheHost();
    void typingATagSwitchesItsFavorite();
    void disabledLeavesTagsUsable();
    void editsAreReportedHostWritesAreNot();
    void focusedFieldIsMarked_data();
    void focusedFieldIsMarked();
    void urlFocusIsReported();
};

// A tag counts only on an exact, case-sensitive match with a word of the text split at spaces.
// Extra spaces do no harm, but "News", "newsletter" and a tab-joined pair do not count.
void TestBookmarkFormFields::favoriteState_data()
{
    QTest::addColumn<QString>("tagsString");
    QTest::addColumn<bool>("on");

    QTest::newRow("among other words") << QStringLiteral("blog news") << true;
    QTest::newRow("empty words around it") << QStringLiteral("  news  ") << true;
    QTest::newRow("other case") << QStringLiteral("News") << false;
    QTest::newRow("longer word") << QStringLiteral("newsletter") << false;
    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("tab is not a separator") << QStringLiteral("news\tblog") << false;
}

void TestBookmarkFormFields::favoriteState()
{
    QFETCH(QString, tagsString);
    QFETCH(bool, on);

    // Checks the static rule, then checks that a button built for the same tag shows the same
    // state.
    QCOMPARE(BookmarkFormFields::isFavoriteOn(news, tagsString), on);

    BookmarkFormFields fields;
    fields.setFavoriteTags({ news });
    fields.setTagsString(tagsString);
    QCOMPARE(favoriteButton(fields, QStringLiteral("news"))->isChecked(), on);
}

void TestBookmarkFormFields::favoritesSectionOnlyWithFavorites()
{
    // With no favourites, the Favorites heading is not shown at all, not merely left empty.
    BookmarkFormFields fields;
    QCOMPARE(sectionLabels(fields),
        (QStringList {
            QStringLiteral("URL"), QStringLiteral("Title"), QStringLiteral("Description"), QStringLiteral("Tags") }));

    fields.setFavoriteTags({ news, blog });
    QCOMPARE(sectionLabels(fields),
        (QStringList { QStringLiteral("URL"), QStringLiteral("Title"), QStringLiteral("Description"),
            QStringLiteral("Favorites"), QStringLiteral("Tags") }));
    QCOMPARE(favoriteButtons(fields).size(), 2);

    // Clearing the favourites removes the section again and leaves 16 pixels between sections.
    fields.setFavoriteTags({});
    QCOMPARE(sectionLabels(fields).size(), 4);
    QCOMPARE(static_cast<QVBoxLayout *>(fields.layout())->spacing(), 16);
}

void TestBookmarkFormFields::favoritesWrapWithinTheWidth()
{
    BookmarkFormFields fields;
    // A third tag of 60 'w' characters gives a button wider than the form will be.
    fields.setFavoriteTags({ news, blog, Tag { QString(60, QLatin1Char('w')), std::nullopt } });
    QPushButton *first = favoriteButton(fields, QStringLiteral("news"));
    QPushButton *second = favoriteButton(fields, QStringLiteral("blog"));
    QPushButton *wide = favoriteButton(fields, QString(60, QLatin1Char('w')));
    // This is the width of the first two buttons side by side with the 8-pixel gap. For example,
    // hints of 60 and 50 give 118, so the form is made 138 wide first and 117 wide later.
    const int rowWidth = first->sizeHint().width() + 8 + second->sizeHint().width();

    // Room for the first two side by side: one row, 8 apart; the wide one alone below.
    fields.resize(rowWidth + 20, 600);
    fields.show();
    // Positions are final only once the form is laid out on screen, hence the wait and the QTRY.
    QVERIFY(QTest::qWaitForWindowExposed(&fields));
    QTRY_COMPARE(second->y(), first->y());
    QCOMPARE(second->x(), first->x() + first->width() + 8);
    QCOMPARE(first->size(), first->sizeHint());
    // Rows are 8 pixels apart as well, and a wrapped button starts at the same left edge as the
    // first.
    QVERIFY(wide->y() >= first->y() + first->height() + 8);
    QCOMPARE(wide->x(), first->x());
    QVERIFY(wide->width() > fields.width()); // keeps its own width, overflowing
    // Everything that follows the favourites sits below the last row.
    auto *tags = fields.findChild<QLineEdit *>(QStringLiteral("tagsField"));
    // Compared in the form's coordinates: the top of the tags field must lie below the bottom edge
    // of the wide button.
    QVERIFY(tags->mapTo(&fields, QPoint()).y() > wide->mapTo(&fields, QPoint(0, wide->height())).y());

    // Narrower: the second one moves to a row of its own.
    fields.resize(rowWidth - 1, 600);
    // One pixel short of the row width is enough to push the second button onto its own row.
    QTRY_VERIFY(second->y() > first->y());
    QCOMPARE(second->x(), first->x());
}

void TestBookmarkFormFields::switchingAFavoriteAsksTheHost()
{
    BookmarkFormFields fields;
    fields.setFavoriteTags({ news, blog });
    fields.setTagsString(QStringLiteral("news"));
    QSignalSpy toggled(&fields, &BookmarkFormFields::favoriteToggled);
    QSignalSpy edited(&fields, &BookmarkFormFields::tagsStringEdited);

    // A host that writes the new text: the button shows what the text says.
    connect(&fields, &BookmarkFormFields::favoriteToggled, &fields, [&fields](const Tag &tag, bool on) {
        // The host only acts on requests to turn a favourite on and ignores requests to turn one
        // off, which the second click relies on.
        if (on)
            fields.setTagsString(fields.tagsString() + QLatin1Char(' ') + tag.name);
    });
    QTest::mouseClick(favoriteButton(fields, QStringLiteral("blog")), Qt::LeftButton);
    // One signal carries the tag and the state asked for. The button ends up checked only because
    // the host's new text contains "blog".
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.at(0).at(0).value<Tag>(), blog);
    QCOMPARE(toggled.at(0).at(1).toBool(), true);
    QCOMPARE(fields.tagsString(), QStringLiteral("news blog"));
    QVERIFY(favoriteButton(fields, QStringLiteral("blog"))->isChecked());

    // A host that leaves the text alone: the button stays as the text says, the field untouched.
    QTest::mouseClick(favoriteButton(fields, QStringLiteral("news")), Qt::LeftButton);
    QCOMPARE(toggled.size(), 2);
    QCOMPARE(toggled.at(1).at(0).value<Tag>(), news);
    QCOMPARE(toggled.at(1).at(1).toBool(), false);
    // Asked to go off, the button stays checked because the text still says "news". edited stays
    // at 0 because the host's setTagsString call is not reported as an edit.
    QVERIFY(favoriteButton(fields, QStringLiteral("news"))->isChecked());
    QCOMPARE(edited.size(), 0);
}

void TestBookmarkFormFields::typingATagSwitchesItsFavorite()
{
    BookmarkFormFields fields;
    fields.setFavoriteTags({ news });
    QSignalSpy toggled(&fields, &BookmarkFormFields::favoriteToggled);
    auto *tagField = fields.findChild<QLineEdit *>(QStringLiteral("tagsField"));
    QPushButton *button = favoriteButton(fields, QStringLiteral("news"));

    // "new" alone does not match "news"; the S completes the word, and the X turns it into
    // "newsx".
    QTest::keyClicks(tagField, QStringLiteral("new"));
    QVERIFY(!button->isChecked());
    QTest::keyClick(tagField, Qt::Key_S);
    QVERIFY(button->isChecked());
    QTest::keyClick(tagField, Qt::Key_X);
    QVERIFY(!button->isChecked());
    // Typing never emits favoriteToggled; only a click on a button does.
    QCOMPARE(toggled.size(), 0);
}

void TestBookmarkFormFields::disabledLeavesTagsUsable()
{
    BookmarkFormFields fields;
    fields.setFavoriteTags({ news });
    // Disabling turns off the URL, title and description fields only. The tags field and favourite
    // buttons stay usable, so a click still reaches the host.
    fields.setIsDisabled(true);

    QVERIFY(!fields.findChild<QLineEdit *>(QStringLiteral("urlField"))->isEnabled());
    QVERIFY(!fields.findChild<QLineEdit *>(QStringLiteral("titleField"))->isEnabled());
    QVERIFY(!fields.findChild<QPlainTextEdit *>(QStringLiteral("descriptionEdit"))->isEnabled());
    QVERIFY(fields.findChild<QLineEdit *>(QStringLiteral("tagsField"))->isEnabled());
    QVERIFY(favoriteButton(fields, QStringLiteral("news"))->isEnabled());

    QSignalSpy toggled(&fields, &BookmarkFormFields::favoriteToggled);
    QTest::mouseClick(favoriteButton(fields, QStringLiteral("news")), Qt::LeftButton);
    QCOMPARE(toggled.size(), 1);

    // Enabling again restores the fields that were turned off.
    fields.setIsDisabled(false);
    QVERIFY(fields.findChild<QLineEdit *>(QStringLiteral("urlField"))->isEnabled());
    QVERIFY(fields.findChild<QPlainTextEdit *>(QStringLiteral("descriptionEdit"))->isEnabled());
}

void TestBookmarkFormFields::editsAreReportedHostWritesAreNot()
{
    BookmarkFormFields fields;
    QSignalSpy url(&fields, &BookmarkFormFields::urlStringEdited);
    QSignalSpy title(&fields, &BookmarkFormFields::titleEdited);
    QSignalSpy description(&fields, &BookmarkFormFields::descriptionEdited);
    QSignalSpy tags(&fields, &BookmarkFormFields::tagsStringEdited);

    // None of the four edit signals fires for these host writes.
    fields.setUrlString(QStringLiteral("https://example.org"));
    fields.setTitle(QStringLiteral("Example"));
    fields.setDescription(QStringLiteral("About"));
    fields.setTagsString(QStringLiteral("a b"));
    QCOMPARE(url.size() + title.size() + description.size() + tags.size(), 0);
    QCOMPARE(fields.description(), QStringLiteral("About"));

    QTest::keyClicks(fields.findChild<QLineEdit *>(QStringLiteral("urlField")), QStringLiteral("/x"));
    QTest::keyClicks(fields.findChild<QLineEdit *>(QStringLiteral("titleField")), QStringLiteral("!"));
    auto *editor = fields.findChild<QPlainTextEdit *>(QStringLiteral("descriptionEdit"));
    // Moves the caret to the end so the typed full stop lands after "About"; QTest types at the
    // caret.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("."));
    QTest::keyClicks(fields.findChild<QLineEdit *>(QStringLiteral("tagsField")), QStringLiteral(" c"));

    // Each signal carries the whole field text after the edit, not just the keys typed.
    QCOMPARE(url.last().at(0).toString(), QStringLiteral("https://example.org/x"));
    QCOMPARE(title.last().at(0).toString(), QStringLiteral("Example!"));
    QCOMPARE(description.last().at(0).toString(), QStringLiteral("About."));
    QCOMPARE(tags.last().at(0).toString(), QStringLiteral("a b c"));
}

void TestBookmarkFormFields::urlFocusIsReported()
{
    QWidget window;
    // The form is a child inside a window, so activation and focus belong to that window.
    auto *layout = new QVBoxLayout(&window);
    auto *fields = new BookmarkFormFields;
    layout->addWidget(fields);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *url = fields->findChild<QLineEdit *>(QStringLiteral("urlField"));
    auto *title = fields->findChild<QLineEdit *>(QStringLiteral("titleField"));
    // The first field takes the focus as the window opens.
    QVERIFY(url->hasFocus());
    QVERIFY(fields->urlHasFocus());
    // The spy is connected after the initial focus, so only the two moves below are counted:
    // losing focus to the title, then regaining it.
    QSignalSpy focus(fields, &BookmarkFormFields::urlFocusChanged);

    title->setFocus(Qt::TabFocusReason);
    url->setFocus(Qt::MouseFocusReason);
    QCOMPARE(focus.size(), 2);
    QCOMPARE(focus.at(0).at(0).toBool(), false);
    QCOMPARE(focus.at(1).at(0).toBool(), true);

    // Another window taking over leaves the field focused within its own window.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Deactivating the window emits nothing, and urlHasFocus stays true because the field keeps
    // focus within its own window.
    QCOMPARE(focus.size(), 2);
    QVERIFY(fields->urlHasFocus());
}

void TestBookmarkFormFields::focusedFieldIsMarked_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("URL") << QStringLiteral("urlField");
    QTest::newRow("title") << QStringLiteral("titleField");
    QTest::newRow("description") << QStringLiteral("descriptionEdit");
    QTest::newRow("tags") << QStringLiteral("tagsField");
}

// The field that has the keyboard focus looks it: its frame changes all around, not only a caret
// appears.
void TestBookmarkFormFields::focusedFieldIsMarked()
{
    QFETCH(QString, field);
    BookmarkFormFields fields;
    fields.resize(400, 400);
    fields.show();
    QVERIFY(QTest::qWaitForWindowActive(&fields));
    auto *widget = fields.findChild<QWidget *>(field);
    QVERIFY(widget);
    // Focus first goes to a different field, the title when the URL field is under test, so the
    // first grab shows the plain look.
    fields
        .findChild<QWidget *>(
            field == QLatin1String("urlField") ? QStringLiteral("titleField") : QStringLiteral("urlField"))
        ->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!widget->hasFocus());
    // Grabs render the widget itself, independent of what covers it on screen.
    const QImage plain = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(widget->hasFocus());
    const QImage focused = widget->grab().toImage();

    // Both grabs must be the same size so their pixels can be compared one to one.
    QCOMPARE(focused.size(), plain.size());
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x)
            changed += plain.pixel(x, y) != focused.pixel(x, y);
    }
    // At least half the frame's length; a caret is a few pixels.
    const int frame = plain.width() + plain.height();
    // For example, a field of 300 by 30 must differ in at least 330 pixels.
    QVERIFY2(changed >= frame, qPrintable(QStringLiteral("%1 pixels changed, frame %2").arg(changed).arg(frame)));
}

// The moc output is included right after this line because the Q_OBJECT class is declared in this
// source file.
ORVEL_TEST_MAIN(TestBookmarkFormFields)
#include "tst_bookmarkformfields.moc"
