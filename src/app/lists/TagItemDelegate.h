#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

#include <optional>

// Paints the rows of the tag list from TagRole data: a tag icon, the tag's name (on one line,
// elided), how many bookmarks carry it, and at the trailing edge a star that shows whether it is a
// favourite. A click on the star, and Space on the current row, flip the row's check state (its
// favourite mark) in the model; the star's click neither selects nor opens the row.
class TagItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagItemDelegate)

public:
    // Points.
    static constexpr int spacing = 12;
    static constexpr int verticalInset = 4;
    static constexpr int iconSide = 28;
    static constexpr int iconCornerRadius = 6;
    static constexpr int lineSpacing = 2;
    static constexpr int starSide = 14;
    // The star's area that takes clicks, centred on the star.
    static constexpr int starTarget = 24;

    // Where a row's parts go, from the row's rectangle and its text heights alone.
    struct Layout {
        QRect icon;
        QRect name;
        QRect count; // empty when the row shows no count
        QRect star; // the area that takes clicks
    };
    // countHeight is 0 for a row without a count.
    static Layout layout(const QRect &row, int nameHeight, int countHeight);
    // The height of a row; its width is the list's.
    static int rowHeight(int nameHeight, int countHeight);

    // "1 bookmark", "0 bookmarks", "12 bookmarks"; none when the count is unknown.
    static std::optional<QString> countText(std::optional<qint64> occurrences);

    explicit TagItemDelegate(QObject *parent = nullptr);
    ~TagItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    Layout layoutFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
