/*
 * Looks up and records row heights in one hash table per width and font; the tables sit in a
 * most-recently-used list that table() reorders and trims.
 */
#include "app/lists/RowHeightCache.h"

size_t qHash(const RowHeightCache::Key &key, size_t seed)
{
    // Optionals hash both their value and their presence, so an absent title and an empty one give
    // different keys, as Key's operator== tells them apart.
    return qHashMulti(seed, key.title.value_or(QString()), key.title.has_value(), key.url,
        key.description.value_or(QString()), key.description.has_value(), key.tags, key.hasPreview, key.hasStatus);
}

RowHeightCache::Table &RowHeightCache::table(int width, const QFont &font)
{
    for (auto table = m_tables.begin(); table != m_tables.end(); ++table) {
        if (table->width == width && table->font == font) {
            if (table != m_tables.begin())
                m_tables.splice(m_tables.begin(), m_tables, table);
            return m_tables.front();
        }
    }
    m_tables.push_front({ width, font, {} });
    // A fifth width drops the table used longest ago.
    if (m_tables.size() > widthsKept)
        m_tables.pop_back();
    return m_tables.front();
}

std::optional<int> RowHeightCache::height(const Key &key, int width, const QFont &font)
{
    // A lookup goes through table(), so even a miss makes a table for this width and font and may
    // evict the oldest.
    const Table &found = table(width, font);
    const auto known = found.heights.constFind(key);
    if (known == found.heights.cend())
        return std::nullopt;
    return *known;
}

void RowHeightCache::insert(const Key &key, int width, const QFont &font, int height)
{
    table(width, font).heights.insert(key, height);
}
