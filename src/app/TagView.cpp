/*
 * Draws one row of the tag list: a rounded box with "#", the tag's name cut short with an ellipsis
 * to fit, a bookmark count line when the count is known, and a star button at the right edge. The
 * star icon is painted from a path at scales 1 and 2, filled in yellow for a favourite and
 * outlined in the secondary colour otherwise. resizeEvent places the star, and paintEvent uses the
 * star's position as the right limit for the text. sizeHint and minimumSizeHint add up the class's
 * spacing constants with font metrics.
 */
#include "TagView.h"

#include "LinkItemView.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>

#include <utility>

namespace {

QColor yellow()
{
    return QColor(0xFF, 0xCC, 0x00);
}

QIcon starIcon(bool filled, const QColor &secondary)
{
    QIcon icon;
    // One pixmap per scale, so the icon has a sharp image on both standard and double-density
    // screens.
    for (const qreal scale : { 1.0, 2.0 }) {
        const int side = 14;
        QPixmap pixmap(QSize(side, side) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath star;
        const QPointF centre(side / 2.0, side / 2.0 + 0.5);
        // The ten points alternate between the outer radius (even i) and the inner radius (odd i).
        // They start straight up at angle -π/2 and step by π/5, which gives five tips.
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
        // Filled: outlined and filled in yellow; otherwise only a thin outline in the secondary
        // colour.
        if (filled) {
            painter.setPen(QPen(yellow(), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(yellow());
        } else {
            painter.setPen(QPen(secondary, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(star);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}

TagView::TagView(Tag tag, bool isFavorite, std::function<void()> favorite, QWidget *parent)
    : QWidget(parent)
    , m_tag(std::move(tag))
    , m_isFavorite(isFavorite)
    , m_favorite(std::move(favorite))
{
    m_starButton = new QToolButton(this);
    m_starButton->setAutoRaise(true);
    m_starButton->setFocusPolicy(Qt::NoFocus);
    m_starButton->setIconSize(QSize(14, 14));
    // The icon, accessible name and symbol depend on m_isFavorite, which is const, so showing a
    // change of favourite state needs a new TagView.
    m_starButton->setIcon(starIcon(m_isFavorite, LinkItemView::secondaryColor(palette().color(QPalette::Text))));
    m_starButton->setAccessibleName(m_isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites"));
    m_starButton->setToolTip(m_starButton->accessibleName());
    m_starButton->setProperty("symbol", m_isFavorite ? QStringLiteral("star.fill") : QStringLiteral("star"));
    connect(m_starButton, &QToolButton::clicked, this, [this] {
        // An empty callback makes the click do nothing.
        if (m_favorite)
            m_favorite();
    });
    setAccessibleName(m_tag.name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TagView::~TagView() = default;

std::optional<QString> TagView::countText(std::optional<qint64> occurrences)
{
    if (!occurrences)
        return std::nullopt;
    // Examples: 1 gives "1 bookmark", while 0 or 12 give "0 bookmarks" and "12 bookmarks".
    return *occurrences == 1 ? tr("%1 bookmark").arg(*occurrences) : tr("%1 bookmarks").arg(*occurrences);
}

QFont TagView::nameFont() const
{
    return LinkItemView::Fonts::forBase(font()).title;
}

QFont TagView::countFont() const
{
    return LinkItemView::Fonts::forBase(font()).host;
}

int TagView::textHeight() const
{
    int height = QFontMetrics(nameFont()).lineSpacing();
    // The count line and the gap before it are counted only when the tag's occurrences are known,
    // which matches paintEvent drawing the count only then.
    if (m_tag.occurrences)
        height += lineSpacing + QFontMetrics(countFont()).lineSpacing();
    return height;
}

QSize TagView::sizeHint() const
{
    // For example, 28 + 12 + the name's advance + 12 + the star button's width.
    const int width = iconSide + spacing + QFontMetrics(nameFont()).horizontalAdvance(m_tag.name) + spacing
        + m_starButton->sizeHint().width();
    // The tallest of the 28-point icon, the text block and the star, plus 4 points above and 4
    // below.
    return QSize(width, qMax(iconSide, qMax(textHeight(), m_starButton->sizeHint().height())) + 2 * verticalInset);
}

QSize TagView::minimumSizeHint() const
{
    // The name is left out of the width, so a narrow row keeps the icon and the star and cuts the
    // name short.
    return QSize(iconSide + spacing + m_starButton->sizeHint().width(), sizeHint().height());
}

void TagView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize star = m_starButton->sizeHint();
    // Right-aligned and vertically centred; paintEvent reads this geometry to find where the text
    // must end.
    m_starButton->setGeometry(width() - star.width(), (height() - star.height()) / 2, star.width(), star.height());
}

void TagView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = palette().color(QPalette::Text);
    const QColor secondary = LinkItemView::secondaryColor(foreground);

    const QRectF iconBox(0, (height() - iconSide) / 2.0, iconSide, iconSide);
    QPainterPath box;
    box.addRoundedRect(iconBox, iconCornerRadius, iconCornerRadius);
    QColor fill = secondary;
    // The box is filled with the secondary colour at a tenth of its opacity.
    fill.setAlphaF(fill.alphaF() * 0.1);
    painter.fillPath(box, fill);
    painter.setFont(countFont());
    painter.setPen(secondary);
    painter.drawText(iconBox, Qt::AlignCenter, QStringLiteral("#"));

    const int left = iconSide + spacing;
    const int right = m_starButton->geometry().left() - spacing;
    // Clamped to 0 so a row narrower than the icon and star never gives a negative text width.
    const int textWidth = qMax(0, right - left);
    // Centres the whole text block, name plus any count line, vertically.
    int y = (height() - textHeight()) / 2;

    const QFont name = nameFont();
    const QFontMetrics nameMetrics(name);
    painter.setFont(name);
    painter.setPen(foreground);
    painter.drawText(QRect(left, y, textWidth, nameMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(m_tag.name, Qt::ElideRight, textWidth));
    // Moves below the name line and the 2-point gap to the count line.
    y += nameMetrics.lineSpacing() + lineSpacing;

    if (const std::optional<QString> count = countText(m_tag.occurrences)) {
        const QFont countFace = countFont();
        painter.setFont(countFace);
        painter.setPen(secondary);
        painter.drawText(
            QRect(left, y, textWidth, QFontMetrics(countFace).lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, *count);
    }
}
