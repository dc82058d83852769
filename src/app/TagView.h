#pragma once

#include "Tag.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

// One row of the tag list: a tag icon, the tag's name, how many bookmarks carry it, and a star
// that marks it as a favourite. It holds no state and calls no state object: the creator says
// whether the tag is a favourite and what a click on the star does.
class TagView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagView)

public:
    // Points.
    static constexpr int spacing = 12;
    static constexpr int verticalInset = 4;
    static constexpr int iconSide = 28;
    static constexpr int iconCornerRadius = 6;
    static constexpr int lineSpacing = 2;

    TagView(Tag tag, bool isFavorite, std::function<void()> favorite, QWidget *parent = nullptr);
    ~TagView() override;

    const Tag &tag() const { return m_tag; }
    bool isFavorite() const { return m_isFavorite; }
    QToolButton *starButton() const { return m_starButton; }

    // "1 bookmark", "0 bookmarks", "12 bookmarks"; none when the count is unknown.
    static std::optional<QString> countText(std::optional<qint64> occurrences);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont nameFont() const;
    QFont countFont() const;
    int textHeight() const;

    const Tag m_tag;
    const bool m_isFavorite;
    const std::function<void()> m_favorite;
    QToolButton *m_starButton = nullptr;
};
