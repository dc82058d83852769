#pragma once

#include "app/lists/ListRoles.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QUrl>

#include <optional>

class PreviewImageLoader;
class QAbstractItemView;
struct LinkItemViewRepresentation;

// Paints the rows of the bookmark lists from ListRole data: the status icon when the row has one,
// then the LinkItemView, dimmed when asked; and the centred "Loading More" row. Starts the preview
// image's fetch when a row with one is painted, that is when it comes on screen.
//
// A list lays out every row again whenever rows arrive, so the rows' heights are kept for the
// width they were measured at: a page of bookmarks costs the wrapping of its own rows only. They
// are kept twice: by row, following the model's row signals, so that a row laid out again costs a
// lookup only; and by what decides them, so that a row whose data changed back, or a list reset to
// the same bookmarks, is not measured again. The list's width or font changing starts both afresh.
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

    // loader may be null: rows then show the placeholder only.
    LinkItemDelegate(QAbstractItemView *view, PreviewImageLoader *loader);
    ~LinkItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Draws one status icon into rect. phase (0 to 1) turns the pending spinner.
    static void paintStatusIcon(
        QPainter *painter, const QRectF &rect, DownloadStatus status, const QColor &foreground, qreal phase);

    static QColor green();
    static QColor orange();

    // What decides the height of a bookmark row at a given width.
    struct HeightKey {
        std::optional<QString> title;
        QString url; // as the row shows it
        std::optional<QString> description;
        QStringList tags;
        bool hasPreview = false;
        bool hasStatus = false;

        bool operator==(const HeightKey &other) const = default;
    };

private:
    int rowWidth(const QStyleOptionViewItem &option) const;
    // The height of a bookmark row width wide, within the side margins.
    int rowHeight(const LinkItemViewRepresentation &representation, bool hasStatus, const QFont &font, int width) const;

    // Follows the rows of model: every row's height is unknown again after a change of it.
    void trackRows(const QAbstractItemModel *model) const;
    void forgetRows(int first, int last) const;

    // Row heights by what decides them, all measured at m_measuredWidth with m_measuredFont.
    mutable QHash<HeightKey, int> m_heights;
    // The height of each row of m_trackedModel at m_measuredWidth, -1 while not known; used only
    // while it has as many entries as the model has rows.
    mutable QList<int> m_rowHeights;
    mutable QPointer<const QAbstractItemModel> m_trackedModel;
    mutable QMetaObject::Connection m_rowConnections[7];
    mutable int m_measuredWidth = -1;
    mutable QFont m_measuredFont;

    QPointer<QAbstractItemView> m_view;
    QPointer<PreviewImageLoader> m_loader;
};

size_t qHash(const LinkItemDelegate::HeightKey &key, size_t seed = 0);
