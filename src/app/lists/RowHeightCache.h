#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <list>
#include <optional>

// The measured heights of bookmark rows, by what decides them: the row's texts and parts, the
// width and the font. One cache serves the lists of a window and outlives them, so that a list
// shown again finds its rows measured. Heights are kept for the few widths used last, so that a
// scroll bar coming and going, or a column moved back to where it was, measures nothing again.
class RowHeightCache final
{
    Q_DISABLE_COPY_MOVE(RowHeightCache)

public:
    // What decides the height of a bookmark row at a given width and font.
    struct Key {
        std::optional<QString> title;
        QString url; // as the row shows it
        std::optional<QString> description;
        QStringList tags;
        bool hasPreview = false;
        bool hasStatus = false;

        bool operator==(const Key &other) const = default;
    };

    // Widths kept at once.
    static constexpr int widthsKept = 4;

    RowHeightCache() = default;

    std::optional<int> height(const Key &key, int width, const QFont &font);
    void insert(const Key &key, int width, const QFont &font, int height);

private:
    struct Table {
        int width;
        QFont font;
        QHash<Key, int> heights;
    };
    // The table of width and font, made the most recent; the oldest beyond widthsKept is dropped.
    Table &table(int width, const QFont &font);

    std::list<Table> m_tables; // the most recently used first
};

size_t qHash(const RowHeightCache::Key &key, size_t seed = 0);
