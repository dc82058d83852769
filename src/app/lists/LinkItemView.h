#pragma once

#include "app/lists/LinkItemViewRepresentation.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QImage;
class QPainter;

// The one row of the bookmark lists: title, host, description and tags in a text column, and a
// 56 by 56 preview image at the trailing edge when the bookmark has one. The title and the
// description wrap to two lines at most, the tags stay on one line, each elided where it is cut, so
// that no text makes a row taller than that. It holds nothing but the record it shows; the lists'
// delegate lays it out and paints it. Layout is a plain function of the record, the fonts and the
// width, so it is tested without painting.
class LinkItemView final
{
public:
    enum class LineKind { title, host, description, tags };

    struct Line {
        LineKind kind;
        QString text;
        int maxLines; // 0: as many as the text needs
    };

    // The text styles of the four lines, derived from the list's font.
    struct Fonts {
        QFont title;
        QFont host;
        QFont description;
        QFont tags;
        static Fonts forBase(const QFont &base);
    };

    struct PlacedLine {
        LineKind kind;
        QRect rect;
        QStringList visualLines; // as broken and elided for the width
    };

    struct Layout {
        QList<PlacedLine> lines;
        std::optional<QRect> previewRect;
        QSize size;
    };

    // Points, that is device-independent pixels.
    static constexpr int columnSpacing = 12; // between the text column and the image
    static constexpr int verticalInset = 4; // above and below the row; none at the sides
    static constexpr int lineSpacing = 3; // between the text lines
    static constexpr int previewSide = 56;
    static constexpr int previewCornerRadius = 8;
    static constexpr int titleMaxLines = 2;
    static constexpr int descriptionMaxLines = 2;
    static constexpr int tagsMaxLines = 1;

    explicit LinkItemView(LinkItemViewRepresentation link);

    const LinkItemViewRepresentation &link() const { return m_link; }

    // The lines the row shows, in order: the title whenever there is one (an empty one too), the
    // host always, the description unless absent or empty, the tags unless there are none. The
    // title and the tags show their line breaks and other control characters as spaces.
    QList<Line> lines() const;

    // The row placed at (0, 0) within width.
    Layout layout(const Fonts &fonts, int width) const;
    // The height of layout(fonts, width), found without building the lines it shows.
    int height(const Fonts &fonts, int width) const;
    // The height the row takes at the least, each of its lines on one visual line; found without
    // breaking any text.
    int leastHeight(const Fonts &fonts) const;

    // Paints a layout made by layout() at origin. preview is the loaded image, or null while it
    // loads or when it failed: the grey placeholder shows then. onSelection: foreground is the
    // highlighted-text colour of a selected row.
    void paint(QPainter *painter, const QPoint &origin, const Layout &layout, const Fonts &fonts,
        const QColor &foreground, const QImage *preview, bool onSelection = false) const;

    // The address's host as shown, or the whole address without user info when it has none (a
    // mail link, say).
    static QString hostText(const QString &url);
    // The names joined with " · ".
    static QString tagsText(const QStringList &tags);
    // The text broken at word boundaries into lines no wider than width; with maxLines above 0 at
    // most that many, the last one elided when the text goes on. An empty text is one empty line.
    static QStringList wrapped(const QString &text, const QFont &font, int width, int maxLines);
    // The number of lines wrapped() gives, found without building them.
    static int wrappedLineCount(const QString &text, const QFont &font, int width, int maxLines);

    // The font at factor times its size, whether it is sized in points or in pixels.
    static QFont scaledFont(const QFont &base, qreal factor);

    // The dimmer text colours, derived from the row's foreground. On a selection they are dimmed
    // far less: the selection colour shows through a faint text and leaves it hard to read.
    static QColor secondaryColor(const QColor &foreground, bool onSelection = false);
    static QColor tertiaryColor(const QColor &foreground, bool onSelection = false);

private:
    // The height of the rows' lines stacked, each line as many visual lines as lineCount gives.
    template <typename LineCount> int stackedHeight(const Fonts &fonts, LineCount lineCount) const;

    LinkItemViewRepresentation m_link;
};
