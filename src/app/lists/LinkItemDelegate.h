#pragma once

#include "app/lists/ListRoles.h"

#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <memory>
#include <optional>

class PreviewImageLoader;
class QAbstractItemView;
class RowHeightCache;

// Paints the rows of the bookmark lists from ListRole data: the status icon when the row has one,
// then the LinkItemView, dimmed when asked; and the centred "Loading More" row. Starts the preview
// image's fetch when a row with one is painted, that is when it comes on screen.
//
// Row heights. A list asks for every row's height whenever it lays its rows out (rows arriving, a
// reset), and again for the rows it paints; it places each row where the one above ends. So the
// delegate answers each row with the height the row was laid out at, until it lays the list out
// again itself: a row never grows over its neighbour. Heights come from the RowHeightCache, which
// the lists of a window share, or are measured and kept there. Both cost something per row, so a
// list lays out a few milliseconds' worth of rows that way per turn of the event loop; the others
// get a typical height for now. They, the rows whose texts changed and every row after a change
// of width or font (which keep their heights for now) are then measured in slices of a few
// milliseconds, those on screen first, and the list is laid out again after them. A long list or a
// hostile text never holds up the window.
class LinkItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkItemDelegate)

public:
    // Points.
    static constexpr int sideMargin = 10;
    static constexpr int statusIconSide = 14;
    static constexpr int statusIconSpacing = 8;
    static constexpr int loadMoreVerticalPadding = 8;

    // Milliseconds of measuring per turn of the event loop while the list lays its rows out, and
    // per slice of measuring after it.
    static constexpr int measuringBudgetMs = 15;
    // The list is laid out again at most this often while rows off screen are measured.
    static constexpr int relayoutIntervalMs = 250;

    // loader may be null: rows then show the placeholder only. heights may be shared between
    // lists; without one the delegate keeps its own.
    LinkItemDelegate(
        QAbstractItemView *view, PreviewImageLoader *loader, std::shared_ptr<RowHeightCache> heights = nullptr);
    ~LinkItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Draws one status icon into rect. phase (0 to 1) turns the pending spinner.
    static void paintStatusIcon(
        QPainter *painter, const QRectF &rect, DownloadStatus status, const QColor &foreground, qreal phase);

    // Rows wait to be measured at the list's width and font; they show an earlier height until then.
    bool isMeasuring() const { return m_measureTimer.isActive(); }

    static QColor green();
    static QColor orange();

private:
    // A row's height as the list last laid it out; -1 before its first. current: measured at
    // m_width with m_font.
    struct RowHeight {
        int height = -1;
        bool current = false;
    };

    int rowWidth(const QStyleOptionViewItem &option) const;
    // The height of the row at index at m_width with m_font, from the cache or measured.
    int heightAt(const QModelIndex &index) const;
    // Whether this turn of the event loop has measuring time left.
    bool mayMeasureNow() const;
    // Rows not measured at the width are measured from the first row on, in slices.
    void scheduleMeasuring() const;
    void measureSlice();

    // Follows the rows of model, before the list does.
    void trackRows(const QAbstractItemModel *model) const;
    void rowsChanged(int first, int last) const;

    std::shared_ptr<RowHeightCache> m_heights;
    // One entry per row of m_trackedModel; used only while it has as many as the model has rows.
    mutable QList<RowHeight> m_rows;
    mutable QPointer<const QAbstractItemModel> m_trackedModel;
    mutable QMetaObject::Connection m_rowConnections[7];
    mutable int m_width = -1;
    mutable QFont m_font;
    mutable int m_unmeasuredHeight = 0; // given to a row until it is measured
    mutable QElapsedTimer m_turnMeasuring; // since the first measuring of this turn of the event loop
    mutable QTimer m_measureTimer; // runs measureSlice()
    mutable qsizetype m_nextRow = 0; // where the search for rows to measure goes on
    bool m_relayoutPending = false;
    QElapsedTimer m_sinceRelayout;

    QPointer<QAbstractItemView> m_view;
    QPointer<PreviewImageLoader> m_loader;
};
