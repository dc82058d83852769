/*
 * Draws a tag row as a rounded "#" icon at the leading edge, the name with an optional bookmark
 * count beneath it, and a star at the trailing edge, and turns a click on the star or Space into a
 * favourite toggle. layout() places the parts in a row rect, and layoutFor() feeds it font heights
 * taken from the row's Tag; paint(), editorEvent() and helpEvent() all use layoutFor(), so what is
 * drawn and what is hit agree. The name uses LinkItemView's title font and the count its host
 * font. The favourite is drawn from TagRole::isFavorite and toggled through Qt::CheckStateRole.
 */
#include "app/lists/TagItemDelegate.h"

#include "app/lists/ItemPanel.h"
#include "app/lists/LinkItemView.h"
#include "app/lists/TagListModel.h"
#include "model/Tag.h"
#include "views/ElidedLabel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

namespace {

QColor yellow()
{
    return QColor(0xFF, 0xCC, 0x00);
}

QFont nameFont(const QFont &base)
{
    return LinkItemView::Fonts::forBase(base).title;
}

QFont countFont(const QFont &base)
{
    return LinkItemView::Fonts::forBase(base).host;
}

// Ten points alternate between an outer radius of side/2 - 0.75 and an inner one of side/4.6, 36
// degrees apart, starting at the top; a 16-point box gives 7.25 and about 3.48. The centre sits
// half a point low.
void paintStar(QPainter *painter, const QRectF &box, bool filled, const QColor &secondary)
{
    QPainterPath star;
    const qreal side = box.width();
    const QPointF centre(box.center().x(), box.center().y() + 0.5);
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? side / 2.0 - 0.75 : side / 4.6;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Filled: yellow outline and fill; otherwise a slightly thicker outline in the secondary
    // colour with no fill.
    if (filled) {
        painter->setPen(QPen(yellow(), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(yellow());
    } else {
        painter->setPen(QPen(secondary, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
    }
    painter->drawPath(star);
    painter->restore();
}

// Marks the row's tag as a favourite or removes the mark.
void toggleFavorite(QAbstractItemModel *model, const QModelIndex &index)
{
    // Reads the current state from the index and writes its opposite, leaving it to the model to
    // store it.
    const bool isFavorite = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, isFavorite ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}

TagItemDelegate::TagItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

TagItemDelegate::~TagItemDelegate() = default;

// An unknown count gives no text, and then no second line; exactly 1 takes the singular string,
// and 0 or more than 1 the plural.
std::optional<QString> TagItemDelegate::countText(std::optional<qint64> occurrences)
{
    if (!occurrences)
        return std::nullopt;
    return *occurrences == 1 ? tr("%1 bookmark").arg(*occurrences) : tr("%1 bookmarks").arg(*occurrences);
}

int TagItemDelegate::rowHeight(int nameHeight, int countHeight)
{
    // The count line and its gap add to the text height only when there is a count; the row is the
    // tallest of icon, text and star target, plus an inset above and below.
    const int textHeight = countHeight > 0 ? nameHeight + lineSpacing + countHeight : nameHeight;
    return qMax(iconSide, qMax(textHeight, starTarget)) + 2 * verticalInset;
}

TagItemDelegate::Layout TagItemDelegate::layout(const QRect &row, int nameHeight, int countHeight)
{
    Layout result;
    // Icon and star are centred vertically; right() + 1 is one past the last pixel, so the star
    // target ends flush with the row's right edge.
    result.icon = QRect(row.left(), row.top() + (row.height() - iconSide) / 2, iconSide, iconSide);
    result.star
        = QRect(row.right() + 1 - starTarget, row.top() + (row.height() - starTarget) / 2, starTarget, starTarget);
    const int left = result.icon.right() + 1 + spacing;
    // The text takes the room between icon and star with spacing on each side, never less than
    // zero wide.
    const int width = qMax(0, result.star.left() - spacing - left);
    const int textHeight = countHeight > 0 ? nameHeight + lineSpacing + countHeight : nameHeight;
    // The name and the count are centred in the row as one block.
    const int top = row.top() + (row.height() - textHeight) / 2;
    result.name = QRect(left, top, width, nameHeight);
    if (countHeight > 0)
        result.count = QRect(left, top + nameHeight + lineSpacing, width, countHeight);
    return result;
}

TagItemDelegate::Layout TagItemDelegate::layoutFor(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Tag tag = index.data(TagRole::tag).value<Tag>();
    // A tag without a count passes a height of 0, and layout() then sets no count rect.
    const int countHeight = tag.occurrences ? QFontMetrics(countFont(option.font)).lineSpacing() : 0;
    return layout(option.rect, QFontMetrics(nameFont(option.font)).lineSpacing(), countHeight);
}

QSize TagItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Tag tag = index.data(TagRole::tag).value<Tag>();
    const QFontMetrics nameMetrics(nameFont(option.font));
    const int countHeight = tag.occurrences ? QFontMetrics(countFont(option.font)).lineSpacing() : 0;
    // The name takes the room the list leaves it: a row as wide as a long name would push the star
    // out of sight.
    const int width = iconSide + spacing + spacing + starTarget;
    // Uses the same fonts as layoutFor(), so the layout paint() makes fits the height given here.
    return QSize(width, rowHeight(nameMetrics.lineSpacing(), countHeight));
}

void TagItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The panel (background and selection) comes from a copy of option filled by initStyleOption,
    // drawn before the row's content.
    QStyleOptionViewItem panel(option);
    initStyleOption(&panel, index);
    drawItemPanel(painter, panel);

    const Tag tag = index.data(TagRole::tag).value<Tag>();
    const bool isFavorite = index.data(TagRole::isFavorite).toBool();
    const Layout parts = layoutFor(option, index);
    const QColor foreground = option.palette.color(QPalette::Text);
    const QColor secondary = LinkItemView::secondaryColor(foreground);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(parts.icon), iconCornerRadius, iconCornerRadius);
    QColor fill = secondary;
    // The icon's background is the secondary colour at a tenth of its alpha.
    fill.setAlphaF(fill.alphaF() * 0.1);
    painter->fillPath(box, fill);
    painter->setFont(countFont(option.font));
    painter->setPen(secondary);
    painter->drawText(parts.icon, Qt::AlignCenter, QStringLiteral("#"));

    const QFont name = nameFont(option.font);
    painter->setFont(name);
    painter->setPen(foreground);
    // The name stays on one line, cut by ElidedLabel to the width left between icon and star.
    painter->drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        ElidedLabel::shownText(tag.name, QFontMetrics(name), parts.name.width()));
    if (const std::optional<QString> count = countText(tag.occurrences)) {
        painter->setFont(countFont(option.font));
        painter->setPen(secondary);
        painter->drawText(parts.count, Qt::AlignLeft | Qt::AlignVCenter, *count);
    }

    // The drawn star is a starSide square centred in the larger starTarget square that takes the
    // clicks.
    const QRectF star(parts.star.center().x() + 0.5 - starSide / 2.0, parts.star.center().y() + 0.5 - starSide / 2.0,
        starSide, starSide);
    paintStar(painter, star, isFavorite, secondary);
    painter->restore();
}

bool TagItemDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The base class would take a click at the leading edge, where check boxes sit, as a click on the
    // row's check state: the star is what holds it here.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !layoutFor(option, index).star.contains(mouse->position().toPoint()))
            return false;
        // The star takes the whole click: the row is neither selected nor opened by it.
        if (event->type() == QEvent::MouseButtonRelease)
            toggleFavorite(model, index);
        // Press and double-click are also consumed, but only a release toggles, so one click
        // toggles once.
        return true;
    }
    case QEvent::KeyPress: {
        // Space presses the current row's star, as it would press a focused button.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Space or Select with no modifier; any other key, or Space with a modifier, goes to
        // the view.
        if ((key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) || key->modifiers() != Qt::NoModifier)
            return false;
        toggleFavorite(model, index);
        // Consumed, so the view does not also act on the key.
        return true;
    }
    default:
        return false;
    }
}

bool TagItemDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only the star has its own tooltip, the row's accessible description; anywhere else the base
    // class handles it.
    if (event->type() == QEvent::ToolTip && index.isValid() && layoutFor(option, index).star.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), index.data(Qt::AccessibleDescriptionRole).toString(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
