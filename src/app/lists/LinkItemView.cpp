/*
 * Turns a bookmark record into a column of text lines plus an optional square preview, measures
 * that row, and paints it. lines() picks which texts show and their line limits; wrapped() and
 * wrappedLineCount() break each text with QTextLayout at the text column's width. layout() stacks
 * the broken lines top to bottom with the spacing constants, and paint() draws such a Layout at an
 * origin. height() and leastHeight() share stackedHeight(), which follows layout()'s stacking rule
 * without building any text. The fonts and the foreground colour come from the caller on every
 * call; the view itself keeps only the record.
 */
#include "app/lists/LinkItemView.h"

#include "model/UrlText.h"
#include "views/ElidedLabel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <utility>

namespace {

// The separator tagsText() puts between tag names: a space, the middle dot, a space.
constexpr QChar middleDotSeparator[] = { QChar(u' '), QChar(0x00B7), QChar(u' ') };

QColor withAlpha(QColor color, qreal alpha)
{
    // Scales the existing alpha rather than replacing it, so an already translucent colour gets
    // fainter still: alpha 0.5 times 0.6 gives 0.3.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// Hard breaks in a description stay breaks; QTextLayout breaks only at the line separator.
QString withLineSeparators(QString text)
{
    // The CRLF pair must go first: replacing a lone \n and \r before it would turn one such break
    // into two separators, and so into an empty line.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QChar(u'\n'), QChar::LineSeparator);
    text.replace(QChar(u'\r'), QChar::LineSeparator);
    return text;
}

// Used by layout() and the height functions; paint() chooses its font in its own switch.
const QFont &fontOf(LinkItemView::LineKind kind, const LinkItemView::Fonts &fonts)
{
    switch (kind) {
    case LinkItemView::LineKind::title:
        return fonts.title;
    case LinkItemView::LineKind::host:
        return fonts.host;
    case LinkItemView::LineKind::description:
        return fonts.description;
    case LinkItemView::LineKind::tags:
        return fonts.tags;
    }
    // Reached only with a value outside the enum's four cases; the host font is the fallback.
    return fonts.host;
}

}

QFont LinkItemView::scaledFont(const QFont &base, qreal factor)
{
    QFont font = base;
    // A QFont reports -1 for whichever of point and pixel size it is not set in, so only the set
    // one is scaled; with neither positive the font comes back unchanged. Pixel sizes are rounded
    // and kept at least 1: 11 px times 0.85 is 9.35, giving 9.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * factor)));
    return font;
}

// The title keeps the base size in demi-bold, host and description take 0.9 of it and tags 0.85;
// with a 10 pt base that is 10 pt, 9 pt and 8.5 pt.
LinkItemView::Fonts LinkItemView::Fonts::forBase(const QFont &base)
{
    Fonts fonts;
    fonts.title = base;
    fonts.title.setWeight(QFont::DemiBold);
    fonts.host = scaledFont(base, 0.9);
    fonts.description = fonts.host;
    fonts.tags = scaledFont(base, 0.85);
    return fonts;
}

LinkItemView::LinkItemView(LinkItemViewRepresentation link)
    : m_link(std::move(link))
{
}

QString LinkItemView::hostText(const QString &urlText)
{
    // A URL that QUrl parses with a host shows only that host.
    const QUrl url(urlText);
    if (!url.host().isEmpty())
        return url.host();
    // A text Qt refuses (a port beyond 65535) still shows its host.
    const QString host = UrlText::host(urlText);
    if (!host.isEmpty())
        return host;
    // User info never reaches the screen.
    return UrlText::withoutUserInfo(urlText);
}

QString LinkItemView::tagsText(const QStringList &tags)
{
    // No tags give an empty string, and a single tag gives the tag alone.
    return tags.join(QString(middleDotSeparator, 3));
}

QList<LinkItemView::Line> LinkItemView::lines() const
{
    QList<Line> result;
    // A title or a tag is one line of text, however it came: its breaks are spaces. Only the
    // description keeps them.
    if (m_link.title)
        result.append({ LineKind::title, ElidedLabel::singleLine(*m_link.title), titleMaxLines });
    // The host line is always present and has no limit: maxLines 0 lets a long host wrap to as
    // many lines as it needs.
    result.append({ LineKind::host, hostText(m_link.url), 0 });
    // An empty description is dropped, whereas the title above is checked only for presence, so an
    // empty title still takes a line.
    if (m_link.description && !m_link.description->isEmpty())
        result.append({ LineKind::description, *m_link.description, descriptionMaxLines });
    if (!m_link.tags.isEmpty())
        result.append({ LineKind::tags, ElidedLabel::singleLine(tagsText(m_link.tags)), tagsMaxLines });
    return result;
}

QStringList LinkItemView::wrapped(const QString &text, const QFont &font, int width, int maxLines)
{
    // The width floor keeps QTextLayout's line width positive for a zero or negative width.
    width = qMax(1, width);
    // Empty text still yields one line, so the caller reserves one line of height for it.
    if (text.isEmpty())
        return { QString() };

    const QString prepared = withLineSeparators(text);
    QTextLayout textLayout(prepared, font);
    QTextOption option;
    // Breaks at spaces; a word wider than the column is broken mid-word instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textLayout.setTextOption(option);

    const QFontMetrics metrics(font);
    QStringList result;
    textLayout.beginLayout();
    for (;;) {
        QTextLine line = textLayout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // A maxLines of 0 or less means no limit. With maxLines 2, the first line is taken as laid
        // out and the second (result.size() == 1) takes everything from its start onward.
        if (maxLines > 0 && result.size() == maxLines - 1) {
            // The last line allowed takes the rest of the text, elided when it does not fit.
            QString rest = prepared.mid(line.textStart());
            // Hard breaks inside the elided last line become spaces, so it reads as one line.
            rest.replace(QChar::LineSeparator, QChar(u' '));
            result.append(metrics.elidedText(rest.trimmed(), Qt::ElideRight, width));
            break;
        }
        // Each visual line is the slice QTextLayout chose; the separator that ended it is removed
        // and the edges trimmed, since paint() draws each piece as a single line.
        QString piece = prepared.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        result.append(piece.trimmed());
    }
    textLayout.endLayout();
    // Keeps the promise of at least one line to the callers.
    if (result.isEmpty())
        result.append(QString());
    return result;
}

int LinkItemView::wrappedLineCount(const QString &text, const QFont &font, int width, int maxLines)
{
    // One line for empty text, as wrapped() gives, and for a limit of 1, where wrapped() returns
    // only the elided line, so no layout is needed.
    if (text.isEmpty() || maxLines == 1)
        return 1;
    // As wrapped() does, without the elided rest, whose shaping costs most for a long text.
    QTextLayout textLayout(withLineSeparators(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textLayout.setTextOption(option);
    int count = 0;
    textLayout.beginLayout();
    // Stops at maxLines, where wrapped() ends with its elided line; with no limit it runs until
    // the text is used up.
    while (maxLines <= 0 || count < maxLines) {
        QTextLine line = textLayout.createLine();
        if (!line.isValid())
            break;
        // Same width floor as wrapped(), so both break the text at the same places.
        line.setLineWidth(qMax(1, width));
        ++count;
    }
    textLayout.endLayout();
    return qMax(1, count);
}

// Stacks as layout() does: the top inset, then for each line its font's line spacing times its
// visual line count, lineSpacing between lines but not before the first, then the bottom inset.
template <typename LineCount> int LinkItemView::stackedHeight(const Fonts &fonts, LineCount lineCount) const
{
    int y = verticalInset;
    bool first = true;
    for (const Line &line : lines()) {
        if (!first)
            y += lineSpacing;
        first = false;
        const QFont &font = fontOf(line.kind, fonts);
        // For example, a title whose font has a line spacing of 16, wrapped to 2 lines, adds 32.
        y += QFontMetrics(font).lineSpacing() * lineCount(line, font);
    }
    if (m_link.previewImageUrl)
        y = qMax(y, verticalInset + previewSide);
    return y + verticalInset;
}

int LinkItemView::height(const Fonts &fonts, int width) const
{
    // The text column gives up the preview and the gap beside it: at width 300 with a preview it
    // is 300-56-12 = 232, and never below 1 in a very narrow row.
    const int columnWidth = qMax(1, m_link.previewImageUrl ? width - previewSide - columnSpacing : width);
    // Each line counts as many visual lines as wrappedLineCount() gives at that width, capped by
    // the line's maxLines.
    return stackedHeight(fonts, [columnWidth](const Line &line, const QFont &font) {
        return wrappedLineCount(line.text, font, columnWidth, line.maxLines);
    });
}

int LinkItemView::leastHeight(const Fonts &fonts) const
{
    // Every line counts as one visual line, so nothing is laid out; since wrappedLineCount() never
    // gives less than 1, this is never more than height() at any width.
    return stackedHeight(fonts, [](const Line &, const QFont &) { return 1; });
}

LinkItemView::Layout LinkItemView::layout(const Fonts &fonts, int width) const
{
    Layout result;
    const bool hasPreview = m_link.previewImageUrl.has_value();
    // Same column width rule as height(), so the two agree on where text breaks.
    const int columnWidth = qMax(1, hasPreview ? width - previewSide - columnSpacing : width);

    int y = verticalInset;
    bool first = true;
    for (const Line &line : lines()) {
        const QFont *font = &fontOf(line.kind, fonts);
        if (!first)
            y += lineSpacing;
        first = false;
        const QStringList visualLines = wrapped(line.text, *font, columnWidth, line.maxLines);
        // The block's height is the font's line spacing times the visual lines wrapped() gave, the
        // same product stackedHeight() adds up.
        const int height = QFontMetrics(*font).lineSpacing() * int(visualLines.size());
        result.lines.append({ line.kind, QRect(0, y, columnWidth, height), visualLines });
        y += height;
    }
    int bottom = y;
    if (hasPreview) {
        // The image sits at the trailing edge under the top inset; at width 300 it spans x 244 to
        // 299. The floor at 0 keeps its left edge on the row when the row is narrower than the
        // image.
        result.previewRect = QRect(qMax(0, width - previewSide), verticalInset, previewSide, previewSide);
        bottom = qMax(bottom, verticalInset + previewSide);
    }
    // The size is as wide as asked, not as the text column.
    result.size = QSize(width, bottom + verticalInset);
    return result;
}

QColor LinkItemView::secondaryColor(const QColor &foreground, bool onSelection)
{
    // For an opaque foreground this gives alpha 0.6, or 0.9 on a selection.
    return withAlpha(foreground, onSelection ? 0.9 : 0.6);
}

QColor LinkItemView::tertiaryColor(const QColor &foreground, bool onSelection)
{
    // Alpha 0.42, or 0.8 on a selection, so tags draw fainter than the host and description.
    return withAlpha(foreground, onSelection ? 0.8 : 0.42);
}

void LinkItemView::paint(QPainter *painter, const QPoint &origin, const Layout &layout, const Fonts &fonts,
    const QColor &foreground, const QImage *preview, bool onSelection) const
{
    // save() and the restore() at the end keep the translation, clip, hints, font and pen from
    // leaking into the caller's painter.
    painter->save();
    painter->translate(origin);
    for (const PlacedLine &line : layout.lines) {
        // Defaults are the host's font and the secondary colour; the switch overrides them by
        // kind, so the description differs from the host only in its font.
        QFont font = fonts.host;
        QColor color = secondaryColor(foreground, onSelection);
        switch (line.kind) {
        case LineKind::title:
            font = fonts.title;
            color = foreground;
            break;
        case LineKind::host:
            break;
        case LineKind::description:
            font = fonts.description;
            break;
        case LineKind::tags:
            font = fonts.tags;
            color = tertiaryColor(foreground, onSelection);
            break;
        }
        painter->setFont(font);
        painter->setPen(color);
        // Each visual line gets its own box one line spacing high; the text was already broken by
        // layout(), and TextSingleLine stops any further wrapping.
        const int lineHeight = QFontMetrics(font).lineSpacing();
        int y = line.rect.top();
        for (const QString &text : line.visualLines) {
            painter->drawText(QRect(line.rect.left(), y, line.rect.width(), lineHeight),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            y += lineHeight;
        }
    }

    // Drawn only when layout() reserved a preview; the rounded rect both clips the image and
    // shapes the placeholder.
    if (layout.previewRect) {
        const QRectF frame(*layout.previewRect);
        QPainterPath clip;
        clip.addRoundedRect(frame, previewCornerRadius, previewCornerRadius);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        if (preview && !preview->isNull()) {
            painter->setClipPath(clip);
            // Fill the frame keeping the aspect ratio; the overflow is clipped away.
            const QSizeF imageSize = preview->size();
            // Scales to cover the frame, taking the larger of the two ratios: a 112 by 80 image
            // into 56 by 56 takes max(0.5, 0.7) = 0.7, is drawn 78.4 by 56 and centred, so 11.2
            // points on each side are clipped.
            const qreal scale = qMax(frame.width() / imageSize.width(), frame.height() / imageSize.height());
            const QSizeF drawn = imageSize * scale;
            const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                drawn.width(), drawn.height());
            painter->drawImage(target, *preview);
        } else {
            // Placeholder: the secondary colour faded again by 0.15, which is alpha 0.6 × 0.15 =
            // 0.09 for an opaque foreground.
            painter->fillPath(clip, withAlpha(secondaryColor(foreground, onSelection), 0.15));
        }
    }
    painter->restore();
}
