#include "tag/TagState.h"

#include "model/BookmarkClient.h"
#include "model/OrvelError.h"
#include "platform/GroupStore.h"
#include "tag/FavoriteTags.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QChar separator = u' ';

}

TagState::TagState(
    std::shared_ptr<BookmarkClient> client, std::shared_ptr<GroupStore> store, QList<Tag> favoriteTags, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_store(std::move(store))
    , m_favoriteTags(std::move(favoriteTags))
{
    Q_ASSERT(m_client);
    Q_ASSERT(m_store);
}

TagState::~TagState() = default;

void TagState::setIsLoading(bool isLoading)
{
    if (m_isLoading == isLoading)
        return;
    m_isLoading = isLoading;
    Q_EMIT isLoadingChanged();
}

void TagState::setDidLoad(bool didLoad)
{
    if (m_didLoad == didLoad)
        return;
    m_didLoad = didLoad;
    Q_EMIT didLoadChanged();
}

void TagState::setTags(const QList<Tag> &tags)
{
    if (m_tags == tags)
        return;
    m_tags = tags;
    Q_EMIT tagsChanged();
}

void TagState::setFavoriteTags(const QList<Tag> &favoriteTags)
{
    if (m_favoriteTags == favoriteTags)
        return;
    m_favoriteTags = favoriteTags;
    Q_EMIT favoriteTagsChanged();
}

void TagState::setShowLoadingError(bool showLoadingError)
{
    if (!showLoadingError) {
        m_loadingErrorDetail.clear();
        m_loadingErrorIsTokenRefusal = false;
    }
    if (m_showLoadingError == showLoadingError)
        return;
    m_showLoadingError = showLoadingError;
    Q_EMIT showLoadingErrorChanged();
}

QCoro::Task<> TagState::load()
{
    setDidLoad(true);
    // The running load finishes on its own; a second request would only repeat it.
    if (m_isLoading)
        co_return;

    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<TagState> self(this);
    setIsLoading(true);
    QList<Tag> received;
    try {
        received = co_await client->loadTags();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Only this system's own errors have texts fit to show; they never hold a secret.
        const auto *known = dynamic_cast<const OrvelError *>(&error);
        m_loadingErrorDetail = known ? known->message() : QString();
        m_loadingErrorIsTokenRefusal = isTokenRefusal(error);
        setShowLoadingError(true);
        setIsLoading(false);
        co_return;
    }
    if (!self)
        co_return;
    setTags(sortedByName(std::move(received)));
    setIsLoading(false);
}

QList<Tag> TagState::sortedByName(QList<Tag> tags)
{
    // Compared as code points, not UTF-16 units: a name with a character beyond the Basic
    // Multilingual Plane sorts after one with U+E000..U+FFFF, as its code point says.
    struct Keyed {
        QList<uint> key;
        Tag tag;
    };
    QList<Keyed> keyed;
    keyed.reserve(tags.size());
    for (Tag &tag : tags) {
        QList<uint> key = tag.name.normalized(QString::NormalizationForm_C).toUcs4();
        keyed.append({ std::move(key), std::move(tag) });
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &left, const Keyed &right) {
        return std::lexicographical_compare(left.key.cbegin(), left.key.cend(), right.key.cbegin(), right.key.cend());
    });
    QList<Tag> sorted;
    sorted.reserve(keyed.size());
    for (Keyed &entry : keyed)
        sorted.append(std::move(entry.tag));
    return sorted;
}

void TagState::refreshFavorites()
{
    try {
        setFavoriteTags(FavoriteTags::read(*m_store));
    } catch (const GroupStoreError &) {
        // The store cannot be read just now; the last list read stays on screen.
    }
}

void TagState::addFavorite(const Tag &tag)
{
    try {
        FavoriteTags::append(*m_store, tag);
    } catch (const GroupStoreError &) {
        // Nothing was written; the refresh below shows the favourites without the change.
    }
    refreshFavorites();
}

void TagState::removeFavorite(const Tag &tag)
{
    try {
        FavoriteTags::removeAll(*m_store, tag);
    } catch (const GroupStoreError &) {
        // Nothing was removed; the refresh below shows the favourites unchanged.
    }
    refreshFavorites();
}

void TagState::toggleFavorite(const Tag &tag)
{
    if (isTagFavorite(tag))
        removeFavorite(tag);
    else
        addFavorite(tag);
}

bool TagState::isTagFavorite(const Tag &tag) const
{
    return m_favoriteTags.contains(tag);
}

bool TagState::tagsStringContains(const QString &tagsString, const Tag &tag)
{
    return tagsString.split(separator, Qt::KeepEmptyParts).contains(tag.name);
}

QString TagState::addingTag(const Tag &tag, const QString &toTagsString)
{
    QStringList pieces = toTagsString.split(separator, Qt::KeepEmptyParts);
    pieces.append(tag.name);
    return pieces.join(separator);
}

QString TagState::removingTag(const Tag &tag, const QString &fromTagsString)
{
    QStringList pieces = fromTagsString.split(separator, Qt::KeepEmptyParts);
    pieces.removeAll(tag.name);
    return pieces.join(separator);
}
