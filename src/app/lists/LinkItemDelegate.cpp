/*
 * Paints the bookmark list rows and answers the list's height queries so that laid-out rows never
 * overlap. sizeHint keeps one RowHeight per model row in m_rows, fills it from heightAt (shared
 * cache or a LinkItemView measurement) while this event-loop turn has budget, and otherwise gives
 * a typical height and schedules measureSlice. trackRows keeps m_rows aligned with the model's
 * rows through signal connections, and marks changed rows stale. measureSlice measures the rows on
 * screen first, then sweeps the rest in timed slices, and calls doItemsLayout so the list picks up
 * the new heights. paint draws the style's panel through drawItemPanel, then either the "Loading
 * More" row or the status icon and LinkItemView, asking for missing previews.
 */
#include "app/lists/LinkItemDelegate.h"

#include "app/lists/ItemPanel.h"
#include "app/lists/LinkItemView.h"
#include "app/lists/LinkItemViewRepresentation.h"
#include "app/lists/RowHeightCache.h"
#include "platform/PreviewImageLoader.h"
#include "views/Icons.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTime>

#include <utility>

namespace {

// Used by both heightAt and paint for the load-more row, so its measured height matches the text
// that is drawn.
QFont loadMoreFont(const QFont &base)
{
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// That of a row with a title, host, description and tags on one line each.
int unmeasuredHeight(const QFont &base)
{
    LinkItemViewRepresentation typical;
    typical.title = QStringLiteral("T");
    typical.url = QStringLiteral("https://t");
    typical.description = QStringLiteral("D");
    typical.tags = QStringList { QStringLiteral("t") };
    return LinkItemView(typical).leastHeight(LinkItemView::Fonts::forBase(base));
}

}

namespace {

QColor foregroundFor(const QStyleOptionViewItem &option)
{
    // Disabled rows take the Disabled group. Selected rows take HighlightedText. The status icons
    // and secondary text derive their colours from this.
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    return option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
}

}

// Without a shared cache the delegate gets a private RowHeightCache, so heights are kept but not
// shared with other lists.
LinkItemDelegate::LinkItemDelegate(
    QAbstractItemView *view, PreviewImageLoader *loader, std::shared_ptr<RowHeightCache> heights)
    : QStyledItemDelegate(view)
    , m_heights(heights ? std::move(heights) : std::make_shared<RowHeightCache>())
    , m_view(view)
    , m_loader(loader)
{
    if (m_loader && m_view) {
        // A preview that arrives repaints the rows on screen; the one that asked is among them.
        connect(m_loader, &PreviewImageLoader::imageLoaded, m_view, [view = m_view] {
            if (view)
                view->viewport()->update();
        });
    }
    // A zero-interval single shot runs measureSlice on a later event-loop turn. measureSlice
    // restarts it itself while rows remain.
    m_measureTimer.setSingleShot(true);
    m_measureTimer.setInterval(0);
    connect(&m_measureTimer, &QTimer::timeout, this, &LinkItemDelegate::measureSlice);
    // Before the view's own handlers of the model's signals can lay the rows out again.
    if (m_view)
        trackRows(m_view->model());
}

LinkItemDelegate::~LinkItemDelegate() = default;

QColor LinkItemDelegate::green()
{
    return QColor(0x34, 0xC7, 0x59);
}

QColor LinkItemDelegate::orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

// Removes the side margins from both sides. For example, a 300-point viewport gives 280. qMax
// keeps the width at least 1 in a viewport narrower than 20 points.
int LinkItemDelegate::rowWidth(const QStyleOptionViewItem &option) const
{
    // A list view asks for sizes with an empty rect: the viewport is what rows fill.
    int width = option.rect.width();
    if (m_view && m_view->viewport())
        width = m_view->viewport()->width();
    return qMax(1, width - 2 * sideMargin);
}

QSize LinkItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = rowWidth(option);
    trackRows(index.model());
    // On a width or font change, each row keeps its stored height but loses current, so
    // measureSlice revisits every row. The list keeps its layout until then.
    if (width != m_width || option.font != m_font) {
        if (option.font != m_font)
            m_unmeasuredHeight = unmeasuredHeight(option.font);
        // A list is not laid out again when only its width changes: until it is, each row keeps
        // the height it is placed at.
        m_width = width;
        m_font = option.font;
        for (RowHeight &row : m_rows)
            row.current = false;
        scheduleMeasuring();
    }
    // This covers child indexes, or an m_rows that no longer matches the model's row count. The
    // height is then computed directly and nothing is stored per row.
    if (index.parent().isValid() || m_rows.size() != index.model()->rowCount())
        return QSize(width + 2 * sideMargin, heightAt(index));

    RowHeight &row = m_rows[index.row()];
    // Only a row never answered before (-1) gets a new value here. Later calls return the stored
    // height even when it is stale, which is what keeps rows from growing into their neighbours.
    if (row.height < 0) {
        // Even finding a row in the cache costs a little: a long list is laid out at once, so the
        // rows beyond this turn's time take a height found without looking at them.
        if (mayMeasureNow()) {
            row = { heightAt(index), true };
        } else {
            row = { m_unmeasuredHeight, false };
            scheduleMeasuring();
        }
    }
    return QSize(width + 2 * sideMargin, row.height);
}

// The load-more row is one line of its font plus 8 points above and below. It bypasses the cache.
int LinkItemDelegate::heightAt(const QModelIndex &index) const
{
    if (index.data(ListRole::isLoadMore).toBool())
        return QFontMetrics(loadMoreFont(m_font)).height() + 2 * loadMoreVerticalPadding;

    const auto representation = index.data(ListRole::representation).value<LinkItemViewRepresentation>();
    const bool hasStatus = index.data(ListRole::downloadStatus).isValid();
    // The key includes whether a preview and a status icon are shown, because both change the
    // layout for the same texts.
    const RowHeightCache::Key key { representation.title, representation.url, representation.description,
        representation.tags, representation.previewImageUrl.has_value(), hasStatus };
    if (const std::optional<int> known = m_heights->height(key, m_width, m_font))
        return *known;

    // The status icon takes 14 + 8 = 22 points from the text width. The row is never shorter than
    // the icon plus the view's vertical insets.
    const int textWidth = hasStatus ? m_width - statusIconSide - statusIconSpacing : m_width;
    const int height = qMax(LinkItemView(representation).height(LinkItemView::Fonts::forBase(m_font), textWidth),
        hasStatus ? statusIconSide + 2 * LinkItemView::verticalInset : 0);
    m_heights->insert(key, m_width, m_font, height);
    return height;
}

// The first call in a turn starts the clock and posts a zero-delay invalidation, so each turn gets
// its own 15 ms. Once 15 ms have passed, further rows get m_unmeasuredHeight until the next turn.
bool LinkItemDelegate::mayMeasureNow() const
{
    if (!m_turnMeasuring.isValid()) {
        m_turnMeasuring.start();
        // Runs once the event loop has its turn again, ending this one.
        QTimer::singleShot(0, this, [this] { m_turnMeasuring.invalidate(); });
    }
    return m_turnMeasuring.elapsed() < measuringBudgetMs;
}

// Restarts the sweep from row 0. Rows already current are skipped cheaply in measureSlice, so a
// restart costs little.
void LinkItemDelegate::scheduleMeasuring() const
{
    m_nextRow = 0;
    if (!m_measureTimer.isActive())
        m_measureTimer.start();
}

// A negative m_width means sizeHint has not run yet. A count mismatch means m_rows cannot be
// indexed by model row.
void LinkItemDelegate::measureSlice()
{
    const QAbstractItemModel *model = m_trackedModel;
    if (!m_view || !model || m_width < 0 || m_rows.size() != model->rowCount())
        return;
    QElapsedTimer slice;
    slice.start();

    // The rows on screen first: they are what the user sees.
    const QRect viewport = m_view->viewport()->rect();
    // indexAt returns an invalid index (row -1) when nothing is at the top-left, and qMax turns
    // that into row 0. The loop then walks down until the next row starts below the viewport.
    const int firstOnScreen = qMax(0, m_view->indexAt(viewport.topLeft()).row());
    int lastOnScreen = firstOnScreen;
    for (;;) {
        const QRect next
            = lastOnScreen + 1 < m_rows.size() ? m_view->visualRect(model->index(lastOnScreen + 1, 0)) : QRect();
        if (!next.isValid() || next.top() > viewport.bottom())
            break;
        ++lastOnScreen;
    }

    bool changed = false;
    // This also counts rows above the first on-screen row from the sweep, because their change
    // shifts what is visible.
    bool changedAboveEnd = false; // a row on screen or above it moved or changed
    const auto measure = [&](qsizetype row) {
        RowHeight &entry = m_rows[row];
        if (entry.current)
            return;
        const int height = heightAt(model->index(int(row), 0));
        if (height != entry.height) {
            changed = true;
            changedAboveEnd = changedAboveEnd || row <= lastOnScreen;
        }
        entry = { height, true };
    };
    // Rows on screen are measured whatever the time spent. The sweep after them stops at the 15 ms
    // budget and resumes from m_nextRow in the next slice.
    for (int row = firstOnScreen; row <= lastOnScreen && row < m_rows.size(); ++row)
        measure(row);
    for (; m_nextRow < m_rows.size() && slice.elapsed() < measuringBudgetMs; ++m_nextRow)
        measure(m_nextRow);

    const bool done = m_nextRow >= m_rows.size();
    if (!done)
        m_measureTimer.start();
    // Changes accumulate across slices. The list is laid out again at the end of the sweep, at
    // once for visible shifts, or at most every 250 ms otherwise. doItemsLayout asks sizeHint
    // again, which now returns the updated stored heights.
    m_relayoutPending = m_relayoutPending || changed;
    const bool relayoutDue = !m_sinceRelayout.isValid() || m_sinceRelayout.elapsed() >= relayoutIntervalMs;
    if (m_relayoutPending && (done || changedAboveEnd || relayoutDue)) {
        m_relayoutPending = false;
        m_sinceRelayout.start();
        m_view->doItemsLayout();
    }
}

// Called on every sizeHint, so an unchanged model returns at once. Switching models drops the old
// connections and starts every row at -1.
void LinkItemDelegate::trackRows(const QAbstractItemModel *model) const
{
    if (model == m_trackedModel)
        return;
    for (QMetaObject::Connection &connection : m_rowConnections)
        disconnect(connection);
    m_trackedModel = model;
    m_rows = QList<RowHeight>(model ? model->rowCount() : 0);
    if (!model)
        return;
    // The method is const because sizeHint calls it, but connect needs a non-const receiver.
    auto *self = const_cast<LinkItemDelegate *>(this);
    // The list lays every row out again after these: each row's height is found afresh.
    const auto forgetAll = [self] { self->m_rows = QList<RowHeight>(self->m_trackedModel->rowCount()); };
    // Only top-level inserts are tracked. The bound check keeps the QList insert in range; if
    // m_rows has already drifted, the count mismatch makes sizeHint bypass it.
    m_rowConnections[0] = connect(
        model, &QAbstractItemModel::rowsInserted, self, [self](const QModelIndex &parent, int first, int last) {
            if (!parent.isValid() && first <= self->m_rows.size())
                self->m_rows.insert(first, last - first + 1, RowHeight());
        });
    m_rowConnections[1] = connect(
        model, &QAbstractItemModel::rowsRemoved, self, [self](const QModelIndex &parent, int first, int last) {
            // Removal is applied only when the whole range exists in m_rows.
            if (!parent.isValid() && last < self->m_rows.size())
                self->m_rows.remove(first, last - first + 1);
        });
    m_rowConnections[2] = connect(model, &QAbstractItemModel::dataChanged, self,
        [self](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            self->rowsChanged(topLeft.row(), bottomRight.row());
        });
    // Resets, layout changes and moves invalidate row positions, so every entry returns to -1.
    m_rowConnections[3] = connect(model, &QAbstractItemModel::modelReset, self, forgetAll);
    m_rowConnections[4] = connect(model, &QAbstractItemModel::layoutChanged, self, forgetAll);
    m_rowConnections[5] = connect(model, &QAbstractItemModel::rowsMoved, self, forgetAll);
    // m_trackedModel, a QPointer, becomes null, so measureSlice stops.
    m_rowConnections[6] = connect(model, &QObject::destroyed, self, [self] { self->m_rows.clear(); });
}

// An invalid index reports row -1, hence the clamp to 0. Stale rows keep their heights until
// measureSlice measures them.
void LinkItemDelegate::rowsChanged(int first, int last) const
{
    // A list is not laid out again for changed data: the rows keep their heights until measured.
    for (int row = qMax(0, first); row <= last && row < m_rows.size(); ++row)
        m_rows[row].current = false;
    scheduleMeasuring();
}

// The panel is drawn before the painter state is saved, so the dimming opacity set later affects
// only the content.
void LinkItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem panel(option);
    initStyleOption(&panel, index);
    drawItemPanel(painter, panel);

    const QColor foreground = foregroundFor(option);
    const QRect content = option.rect.adjusted(sideMargin, 0, -sideMargin, 0);

    painter->save();
    // A row still at the height of an earlier width stays within its own rectangle.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    if (index.data(ListRole::isLoadMore).toBool()) {
        const QFont font = loadMoreFont(option.font);
        const QFontMetrics metrics(font);
        const QString text = index.data(Qt::DisplayRole).toString();
        // The icon is a square of one line height, with a 6-point gap to the text. For example,
        // icon 16 and text 80 give total 102, drawn from 51 points left of the centre.
        const int iconSide = metrics.height();
        const int total = iconSide + 6 + metrics.horizontalAdvance(text);
        const int left = content.center().x() - total / 2;
        const QColor secondary = LinkItemView::secondaryColor(foreground);
        const QIcon icon
            = Icons::tinted(Icons::symbol(QStringLiteral("ellipsis")), secondary, QSize(iconSide, iconSide));
        icon.paint(painter, QRect(left, content.center().y() - iconSide / 2, iconSide, iconSide));
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(QRect(left + iconSide + 6, content.top(), total - iconSide - 6, content.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
        return;
    }

    if (index.data(ListRole::isDimmed).toBool())
        painter->setOpacity(0.5);

    int left = content.left();
    const QVariant status = index.data(ListRole::downloadStatus);
    if (status.isValid()) {
        const QRectF iconRect(left, content.center().y() - statusIconSide / 2.0, statusIconSide, statusIconSide);
        // This is the fraction of the current second, so a spinner turns once per second while
        // something repaints the row.
        const qreal phase = (QTime::currentTime().msecsSinceStartOfDay() % 1000) / 1000.0;
        paintStatusIcon(painter, iconRect, status.value<DownloadStatus>(), foreground, phase);
        left += statusIconSide + statusIconSpacing;
    }

    const auto representation = index.data(ListRole::representation).value<LinkItemViewRepresentation>();
    const LinkItemView view(representation);
    const LinkItemView::Fonts fonts = LinkItemView::Fonts::forBase(option.font);
    // The text gets the space from after the status icon to the content's right edge, at least 1
    // point.
    const LinkItemView::Layout layout = view.layout(fonts, qMax(1, content.right() + 1 - left));

    std::optional<QImage> preview;
    // A missing preview is requested. Its arrival repaints the viewport through the connection
    // made in the constructor.
    if (representation.previewImageUrl && m_loader) {
        preview = m_loader->image(*representation.previewImageUrl);
        if (!preview)
            m_loader->request(*representation.previewImageUrl);
    }
    // The content is centred in a row whose stored height may differ from its layout. If the row
    // is shorter, the top stays at the row's top and the clip cuts the rest.
    const int top = content.top() + qMax(0, (content.height() - layout.size.height()) / 2);
    const bool selected = option.state & QStyle::State_Selected;
    view.paint(painter, QPoint(left, top), layout, fonts, foreground, preview ? &*preview : nullptr, selected);
    painter->restore();
}

void LinkItemDelegate::paintStatusIcon(
    QPainter *painter, const QRectF &rect, DownloadStatus status, const QColor &foreground, qreal phase)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The 0.75 inset keeps antialiased strokes inside rect.
    const QRectF box = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    const qreal side = box.width();
    switch (status) {
    case DownloadStatus::pending: {
        QPen pen(LinkItemView::secondaryColor(foreground), side / 7.0);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        const QRectF arc = box.adjusted(side / 10, side / 10, -side / 10, -side / 10);
        // Qt arc angles are in sixteenths of a degree. A negative start turns the 270° arc
        // clockwise as phase grows; for example, phase 0.25 starts it at -90°.
        painter->drawArc(arc, int(-phase * 360 * 16), 270 * 16);
        break;
    }
    case DownloadStatus::downloaded: {
        painter->setPen(Qt::NoPen);
        painter->setBrush(green());
        painter->drawEllipse(box);
        QPen pen(Qt::white, side / 8.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        QPainterPath check;
        check.moveTo(box.left() + side * 0.28, box.top() + side * 0.52);
        check.lineTo(box.left() + side * 0.44, box.top() + side * 0.68);
        check.lineTo(box.left() + side * 0.72, box.top() + side * 0.34);
        painter->drawPath(check);
        break;
    }
    // An orange filled triangle with rounded corners, a white bar and a dot below it.
    case DownloadStatus::failed: {
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        painter->setPen(QPen(orange(), side / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(orange());
        painter->drawPath(triangle);
        QPen pen(Qt::white, side / 8.0);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawLine(
            QPointF(box.center().x(), box.top() + side * 0.38), QPointF(box.center().x(), box.top() + side * 0.66));
        painter->drawPoint(QPointF(box.center().x(), box.top() + side * 0.82));
        break;
    }
    // An outlined circle in the secondary colour with a downward arrow inside.
    case DownloadStatus::none: {
        const QColor secondary = LinkItemView::secondaryColor(foreground);
        QPen pen(secondary, side / 10.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box);
        const qreal x = box.center().x();
        painter->drawLine(QPointF(x, box.top() + side * 0.25), QPointF(x, box.top() + side * 0.72));
        painter->drawLine(QPointF(x - side * 0.2, box.top() + side * 0.52), QPointF(x, box.top() + side * 0.72));
        painter->drawLine(QPointF(x + side * 0.2, box.top() + side * 0.52), QPointF(x, box.top() + side * 0.72));
        break;
    }
    }
    painter->restore();
}
