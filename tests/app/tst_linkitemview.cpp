#include "Contrast.h"
#include "TestMain.h"
#include "app/lists/LinkItemDelegate.h"
#include "app/lists/LinkItemView.h"
#include "app/lists/LinkItemViewRepresentation.h"
#include "app/lists/TagItemDelegate.h"
#include "app/lists/TagListModel.h"
#include "model/ArchiveLink.h"
#include "model/Link.h"

#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

#include <optional>
#include <utility>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<LinkItemView::LineKind>)

using orvel::test::contrast;
using orvel::test::visiblyChangedPixels;

namespace {

Link makeLink(std::optional<QString> title, const QString &url, std::optional<QString> description,
    const QStringList &tags, std::optional<QUrl> preview = std::nullopt)
{
    Link link;
    link.id = QStringLiteral("7");
    link.url = url;
    link.title = std::move(title);
    link.description = std::move(description);
    link.tags = tags;
    link.created = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    link.previewImageUrl = std::move(preview);
    return link;
}

QList<LinkItemView::LineKind> kinds(const QList<LinkItemView::Line> &lines)
{
    QList<LinkItemView::LineKind> result;
    for (const auto &line : lines)
        result.append(line.kind);
    return result;
}

QStringList texts(const QList<LinkItemView::Line> &lines)
{
    QStringList result;
    for (const auto &line : lines)
        result.append(line.text);
    return result;
}

using Kind = LinkItemView::LineKind;

// The strongest contrast to background of any pixel in rect: the text's own colour where a glyph
// stem is fully covered.
double peakContrast(const QImage &image, const QRect &rect, const QColor &background)
{
    double peak = 1;
    const QRect inside = rect & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            peak = qMax(peak, contrast(image.pixelColor(x, y), background));
    }
    return peak;
}

}

class TestLinkItemView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void storedCopyShowsPageAndNoImage();
    void longTextsAreCut();
    void previewSitsAtTheTrailingEdge();
    void placeholderUntilTheImageArrives();
    void selectedRowKeepsSecondaryTextsReadable();
    void heightIsTheLayoutsHeight_data();
    void heightIsTheLayoutsHeight();
    void focusedRowIsMarked_data();
    void focusedRowIsMarked();
};

void TestLinkItemView::lines_data()
{
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<QString>>("description");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QList<Kind>>("expectedKinds");
    QTest::addColumn<QStringList>("expectedTexts");

    const QString page = QStringLiteral("https://news.example.org/a/b?c=d");
    QTest::newRow("title and host only") << std::optional<QString>(QStringLiteral("Read me")) << page
                                         << std::optional<QString>(QString()) << QStringList()
                                         << QList<Kind> { Kind::title, Kind::host }
                                         << QStringList { QStringLiteral("Read me"),
                                                QStringLiteral("news.example.org") };
    QTest::newRow("empty title keeps its line")
        << std::optional<QString>(QString()) << page << std::optional<QString>() << QStringList()
        << QList<Kind> { Kind::title, Kind::host } << QStringList { QString(), QStringLiteral("news.example.org") };
    QTest::newRow("absent title has no line")
        << std::optional<QString>() << page << std::optional<QString>() << QStringList() << QList<Kind> { Kind::host }
        << QStringList { QStringLiteral("news.example.org") };
    QTest::newRow("no host shows the whole address")
        << std::optional<QString>() << QStringLiteral("mailto:someone@example.org") << std::optional<QString>()
        << QStringList() << QList<Kind> { Kind::host } << QStringList { QStringLiteral("mailto:someone@example.org") };
    // A text Qt refuses as a URL still shows its host, and never its user info.
    QTest::newRow("port Qt refuses") << std::optional<QString>()
                                     << QStringLiteral("https://user:secret@news.example.org:99999/a")
                                     << std::optional<QString>() << QStringList() << QList<Kind> { Kind::host }
                                     << QStringList { QStringLiteral("news.example.org") };
    QTest::newRow("no host, refused, user info")
        << std::optional<QString>() << QStringLiteral("https://user:secret@:99999/a") << std::optional<QString>()
        << QStringList() << QList<Kind> { Kind::host } << QStringList { QStringLiteral("https://:99999/a") };
    QTest::newRow("description") << std::optional<QString>() << page
                                 << std::optional<QString>(QStringLiteral("About it")) << QStringList()
                                 << QList<Kind> { Kind::host, Kind::description }
                                 << QStringList { QStringLiteral("news.example.org"), QStringLiteral("About it") };
    QTest::newRow("one tag") << std::optional<QString>() << page << std::optional<QString>()
                             << QStringList { QStringLiteral("news") } << QList<Kind> { Kind::host, Kind::tags }
                             << QStringList { QStringLiteral("news.example.org"), QStringLiteral("news") };
    QTest::newRow("three tags") << std::optional<QString>(QStringLiteral("T")) << page
                                << std::optional<QString>(QStringLiteral("D"))
                                << QStringList { QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d") }
                                << QList<Kind> { Kind::title, Kind::host, Kind::description, Kind::tags }
                                << QStringList { QStringLiteral("T"), QStringLiteral("news.example.org"),
                                       QStringLiteral("D"), QStringLiteral("a \u00B7 b c \u00B7 d") };
}

void TestLinkItemView::lines()
{
    QFETCH(std::optional<QString>, title);
    QFETCH(QString, url);
    QFETCH(std::optional<QString>, description);
    QFETCH(QStringList, tags);
    QFETCH(QList<Kind>, expectedKinds);
    QFETCH(QStringList, expectedTexts);

    const LinkItemView view(LinkItemViewRepresentation(makeLink(title, url, description, tags)));
    QCOMPARE(kinds(view.lines()), expectedKinds);
    QCOMPARE(texts(view.lines()), expectedTexts);

    // The layout places exactly these lines, top to bottom, without overlapping.
    const auto layout = view.layout(LinkItemView::Fonts::forBase(QFont()), 300);
    QCOMPARE(layout.lines.size(), expectedKinds.size());
    for (qsizetype i = 1; i < layout.lines.size(); ++i)
        QVERIFY(layout.lines.at(i).rect.top() >= layout.lines.at(i - 1).rect.bottom());
    QVERIFY(!layout.previewRect);
}

void TestLinkItemView::storedCopyShowsPageAndNoImage()
{
    ArchiveLink copy;
    copy.id = QStringLiteral("C");
    copy.originalLinkId = QStringLiteral("7");
    copy.title = QStringLiteral("Stored");
    copy.url = QStringLiteral("https://blog.example.net/post");
    copy.dataURL = QUrl::fromLocalFile(QStringLiteral("/data/Archives/C.html"));
    copy.tags = { QStringLiteral("x") };

    const LinkItemViewRepresentation representation(copy);
    QCOMPARE(representation.url, copy.url);
    QVERIFY(!representation.previewImageUrl);
    const LinkItemView view(representation);
    QCOMPARE(texts(view.lines()),
        (QStringList { QStringLiteral("Stored"), QStringLiteral("blog.example.net"), QStringLiteral("x") }));
    QVERIFY(!view.layout(LinkItemView::Fonts::forBase(QFont()), 300).previewRect);
}

void TestLinkItemView::longTextsAreCut()
{
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(20).trimmed();
    const QStringList manyTags = words.split(QLatin1Char(' '));
    const LinkItemView view(
        LinkItemViewRepresentation(makeLink(words, QStringLiteral("https://example.org"), words, manyTags)));
    const auto fonts = LinkItemView::Fonts::forBase(QFont());
    const auto layout = view.layout(fonts, 200);

    QCOMPARE(layout.lines.size(), 4);
    const auto &title = layout.lines.at(0);
    QCOMPARE(title.visualLines.size(), LinkItemView::titleMaxLines);
    QVERIFY2(title.visualLines.last().endsWith(QChar(0x2026)), qPrintable(title.visualLines.last()));
    QCOMPARE(layout.lines.at(2).visualLines.size(), LinkItemView::descriptionMaxLines);
    const auto &tags = layout.lines.at(3);
    QCOMPARE(tags.visualLines.size(), LinkItemView::tagsMaxLines);
    QVERIFY2(tags.visualLines.last().endsWith(QChar(0x2026)), qPrintable(tags.visualLines.last()));
    for (const auto &line : layout.lines) {
        const QFont font = line.kind == Kind::title ? fonts.title : line.kind == Kind::tags ? fonts.tags : fonts.host;
        for (const QString &text : line.visualLines)
            QVERIFY2(QFontMetrics(font).horizontalAdvance(text) <= 200, qPrintable(text));
    }
}

void TestLinkItemView::previewSitsAtTheTrailingEdge()
{
    const LinkItemView view(LinkItemViewRepresentation(makeLink(QStringLiteral("T"), QStringLiteral("https://e.org"),
        std::nullopt, {}, QUrl(QStringLiteral("https://e.org/p.png")))));
    const auto layout = view.layout(LinkItemView::Fonts::forBase(QFont()), 320);
    QVERIFY(layout.previewRect);
    QCOMPARE(*layout.previewRect, QRect(320 - 56, LinkItemView::verticalInset, 56, 56));
    // The text column stops one column spacing before the image.
    for (const auto &line : layout.lines)
        QCOMPARE(line.rect.right() + 1, 320 - 56 - LinkItemView::columnSpacing);
    QCOMPARE(layout.size, QSize(320, 56 + 2 * LinkItemView::verticalInset));
}

void TestLinkItemView::placeholderUntilTheImageArrives()
{
    const LinkItemView view(LinkItemViewRepresentation(makeLink(QStringLiteral("T"), QStringLiteral("https://e.org"),
        std::nullopt, {}, QUrl(QStringLiteral("https://e.org/p.png")))));
    const auto fonts = LinkItemView::Fonts::forBase(QFont());
    const auto layout = view.layout(fonts, 200);
    const QPoint centre = layout.previewRect->center();
    const QPoint corner = layout.previewRect->topLeft();

    auto render = [&](const QImage *preview) {
        QImage canvas(layout.size, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        view.paint(&painter, QPoint(0, 0), layout, fonts, Qt::black, preview);
        painter.end();
        return canvas;
    };

    const QImage placeholder = render(nullptr);
    const QColor grey = placeholder.pixelColor(centre);
    QVERIFY(grey != QColor(Qt::white));
    QCOMPARE(grey.red(), grey.blue());
    // The rounded corner stays clear.
    QCOMPARE(placeholder.pixelColor(corner), QColor(Qt::white));

    QImage red(30, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QImage loaded = render(&red);
    QCOMPARE(loaded.pixelColor(centre), QColor(Qt::red));
    // Filled, not fitted: a wide image still covers the frame's top and bottom.
    QCOMPARE(loaded.pixelColor(centre.x(), layout.previewRect->top() + 2), QColor(Qt::red));
    QCOMPARE(loaded.pixelColor(corner), QColor(Qt::white));
}

void TestLinkItemView::selectedRowKeepsSecondaryTextsReadable()
{
    // A common selection blue with white highlighted text, and a large font, so that glyph stems
    // show the text colour itself rather than antialiased edges.
    const QColor highlight(0x30, 0x8C, 0xC6);
    QListView list;
    QPalette palette = list.palette();
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QFont font = list.font();
    font.setPixelSize(40);
    QStandardItemModel model;
    auto *item = new QStandardItem;
    item->setData(QVariant::fromValue(LinkItemViewRepresentation(makeLink(QStringLiteral("Title"),
                      QStringLiteral("https://e.org"), QStringLiteral("lllll"), { QStringLiteral("lllll") }))),
        ListRole::representation);
    model.appendRow(item);
    LinkItemDelegate delegate(&list, nullptr);

    const int width = 400;
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.palette = palette;
    option.font = font;
    option.state = QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected;
    const LinkItemView view(item->data(ListRole::representation).value<LinkItemViewRepresentation>());
    const auto layout = view.layout(LinkItemView::Fonts::forBase(font), width - 2 * LinkItemDelegate::sideMargin);
    option.rect = QRect(0, 0, width, layout.size.height());

    QImage canvas(option.rect.size(), QImage::Format_ARGB32);
    canvas.fill(highlight);
    QPainter painter(&canvas);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    // Light blue on the blue selection reached about 2.3 (description) and 1.6 (tags).
    for (const auto &line : layout.lines) {
        if (line.kind != Kind::description && line.kind != Kind::tags)
            continue;
        const QRect rect = line.rect.translated(LinkItemDelegate::sideMargin, 0);
        const double peak = peakContrast(canvas, rect, highlight);
        QVERIFY2(peak >= 2.75, qPrintable(QStringLiteral("line %1: contrast %2").arg(int(line.kind)).arg(peak)));
    }
}

void TestLinkItemView::heightIsTheLayoutsHeight_data()
{
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<std::optional<QString>>("description");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("width");

    const QString words = QStringLiteral("word ").repeated(60);
    // Direction marks, zero-width space and joiner, combining marks, emoji and Hebrew letters.
    QString mixed;
    while (mixed.size() < 500)
        mixed += QStringLiteral("\u200F\u200B\u200De\u0301\u0336\U0001F600\U0001F469\u200D\U0001F467\u05D0\u05D1 ab ");
    const QStringList manyTags
        = QStringLiteral("news tech science reading later cooking travel music").split(QLatin1Char(' '));
    QTest::newRow("short texts") << std::optional<QString>(QStringLiteral("Title"))
                                 << std::optional<QString>(QStringLiteral("About")) << QStringList() << false << 300;
    QTest::newRow("long title and description, cut")
        << std::optional<QString>(words) << std::optional<QString>(words) << QStringList() << false << 300;
    QTest::newRow("hard breaks in the description")
        << std::optional<QString>(QStringLiteral("T")) << std::optional<QString>(QStringLiteral("one\r\ntwo\nthree"))
        << QStringList() << false << 300;
    QTest::newRow("many tags, narrow") << std::optional<QString>(QStringLiteral("T")) << std::optional<QString>()
                                       << manyTags << false << 90;
    QTest::newRow("preview beside short texts")
        << std::optional<QString>(QStringLiteral("T")) << std::optional<QString>() << QStringList() << true << 400;
    QTest::newRow("preview beside long texts")
        << std::optional<QString>(words) << std::optional<QString>(words) << manyTags << true << 200;
    QTest::newRow("empty title, no description")
        << std::optional<QString>(QString()) << std::optional<QString>() << QStringList() << false << 300;
    QTest::newRow("marks, joiners and emoji")
        << std::optional<QString>(mixed) << std::optional<QString>(mixed) << QStringList() << false << 250;
    QTest::newRow("narrower than a character")
        << std::optional<QString>(words) << std::optional<QString>() << manyTags << false << 1;
}

void TestLinkItemView::heightIsTheLayoutsHeight()
{
    QFETCH(std::optional<QString>, title);
    QFETCH(std::optional<QString>, description);
    QFETCH(QStringList, tags);
    QFETCH(bool, preview);
    QFETCH(int, width);
    const std::optional<QUrl> image
        = preview ? std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/a.png"))) : std::nullopt;
    const LinkItemView view(LinkItemViewRepresentation(
        makeLink(title, QStringLiteral("https://example.org/page"), description, tags, image)));
    const LinkItemView::Fonts fonts = LinkItemView::Fonts::forBase(QListView().font());

    QCOMPARE(view.height(fonts, width), view.layout(fonts, width).size.height());
    QVERIFY(view.leastHeight(fonts) <= view.height(fonts, width));
}

void TestLinkItemView::focusedRowIsMarked_data()
{
    QTest::addColumn<bool>("tagRow");
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("selected");
    // Base, text, selection and selected text colours.
    const auto palette = [](QColor base, QColor text, QColor highlight, QColor highlightedText) {
        QPalette result;
        result.setColor(QPalette::Base, base);
        result.setColor(QPalette::Window, base);
        result.setColor(QPalette::Text, text);
        result.setColor(QPalette::WindowText, text);
        result.setColor(QPalette::Highlight, highlight);
        result.setColor(QPalette::HighlightedText, highlightedText);
        return result;
    };
    const QList<std::pair<const char *, QPalette>> palettes {
        { "light", palette(Qt::white, Qt::black, QColor(0x30, 0x8c, 0xc6), Qt::white) },
        { "dark", palette(QColor(0x2a, 0x2a, 0x2a), Qt::white, QColor(0x2a, 0x82, 0xda), Qt::white) },
        // A selection colour that hardly stands out from the base.
        { "dark, dim selection",
            palette(QColor(0x3d, 0x3d, 0x3d), Qt::white, QColor(0x12, 0x60, 0x8a), QColor(0xf9, 0xf9, 0xf9)) },
    };
    for (const bool tagRow : { false, true }) {
        for (const auto &[name, colours] : palettes) {
            for (const bool selected : { false, true }) {
                QTest::addRow(
                    "%s, %s, %s", tagRow ? "tag row" : "bookmark row", name, selected ? "selected" : "not selected")
                    << tagRow << colours << selected;
            }
        }
    }
}

// Moving through a list with the keyboard, the user sees which row has the focus: it stands out
// from the same row without focus by 3:1 or more, on either palette's background, selected or not.
void TestLinkItemView::focusedRowIsMarked()
{
    QFETCH(bool, tagRow);
    QFETCH(QPalette, palette);
    QFETCH(bool, selected);

    QListView list;
    QStandardItemModel model;
    auto *item = new QStandardItem;
    if (tagRow) {
        item->setData(QVariant::fromValue(Tag { QStringLiteral("news"), 3 }), TagRole::tag);
    } else {
        item->setData(QVariant::fromValue(LinkItemViewRepresentation(makeLink(QStringLiteral("Title"),
                          QStringLiteral("https://e.org"), QStringLiteral("A page"), { QStringLiteral("news") }))),
            ListRole::representation);
    }
    model.appendRow(item);
    list.setModel(&model);
    LinkItemDelegate linkDelegate(&list, nullptr);
    TagItemDelegate tagDelegate;
    QStyledItemDelegate &delegate = tagRow ? static_cast<QStyledItemDelegate &>(tagDelegate) : linkDelegate;

    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.palette = palette;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.rect = QRect(QPoint(0, 0), QSize(360, delegate.sizeHint(option, model.index(0, 0)).height()));
    const QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
    const auto paint = [&](QStyle::State extra) {
        QStyleOptionViewItem row(option);
        row.state |= extra;
        QImage canvas(row.rect.size(), QImage::Format_ARGB32);
        canvas.fill(background);
        QPainter painter(&canvas);
        delegate.paint(&painter, row, model.index(0, 0));
        painter.end();
        return canvas;
    };
    const QImage plain = paint({});
    const QImage focused = paint(QStyle::State_HasFocus);

    const int marked = visiblyChangedPixels(plain, focused);
    // At least a line of one pixel around the row.
    const int around = 2 * (option.rect.width() + option.rect.height());
    QVERIFY2(marked >= around, qPrintable(QStringLiteral("%1 of %2 pixels").arg(marked).arg(around)));
}

ORVEL_TEST_MAIN(TestLinkItemView)
#include "tst_linkitemview.moc"
