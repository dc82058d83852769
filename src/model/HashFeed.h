#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QStringList>

#include <optional>

// Feeds a record's fields into one hash in the order its equality compares them, so equal values
// hash equally. An optional feeds a presence marker (0 or 1) before its value; a list feeds its
// length before its elements.
class HashFeed
{
public:
    explicit HashFeed(size_t seed)
        : m_seed(seed)
    {
    }

    template <typename T> HashFeed &add(const T &value)
    {
        m_seed = qHashMulti(m_seed, value);
        return *this;
    }

    HashFeed &add(bool value) { return add(int(value)); }

    // QDateTime equality compares instants, so the hash must too (not the zone it was made in).
    HashFeed &add(const QDateTime &value) { return add(value.isValid() ? value.toMSecsSinceEpoch() : qint64(0)); }

    HashFeed &add(const QStringList &list)
    {
        add(list.size());
        for (const QString &text : list)
            add(text);
        return *this;
    }

    template <typename T> HashFeed &add(const std::optional<T> &value)
    {
        add(int(value.has_value()));
        if (value)
            add(*value);
        return *this;
    }

    size_t result() const { return m_seed; }

private:
    size_t m_seed;
};
