#pragma once

#include "model/Tag.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class BookmarkClient;
class GroupStore;

// The server's tags, sorted by name, and the user's favourite tags kept in the shared store; with
// the routines on the space-separated tag text that the add and edit forms edit. GUI thread only.
class TagState final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool didLoad READ didLoad WRITE setDidLoad NOTIFY didLoadChanged)
    Q_PROPERTY(QList<Tag> tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(QList<Tag> favoriteTags READ favoriteTags WRITE setFavoriteTags NOTIFY favoriteTagsChanged)
    Q_PROPERTY(bool showLoadingError READ showLoadingError WRITE setShowLoadingError NOTIFY showLoadingErrorChanged)

public:
    // favoriteTags: the favourites as last read from the store (FavoriteTags::read).
    TagState(std::shared_ptr<BookmarkClient> client, std::shared_ptr<GroupStore> store, QList<Tag> favoriteTags,
        QObject *parent = nullptr);
    ~TagState() override;
    Q_DISABLE_COPY_MOVE(TagState)

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool isLoading);
    // Set by the first load(), whatever its outcome, and never cleared.
    bool didLoad() const { return m_didLoad; }
    void setDidLoad(bool didLoad);
    QList<Tag> tags() const { return m_tags; }
    void setTags(const QList<Tag> &tags);
    // The in-memory copy of the stored favourites, refreshed from the store by every favourite
    // change (so it carries the share tool's changes along).
    QList<Tag> favoriteTags() const { return m_favoriteTags; }
    void setFavoriteTags(const QList<Tag> &favoriteTags);
    bool showLoadingError() const { return m_showLoadingError; }
    // Clearing the flag clears loadingErrorDetail too.
    void setShowLoadingError(bool showLoadingError);
    // Why the last load failed, as its error said; empty when nothing more is known.
    QString loadingErrorDetail() const { return m_loadingErrorDetail; }
    // True when that failure is the server refusing the API key. Set and cleared with the flag.
    bool loadingErrorIsTokenRefusal() const { return m_loadingErrorIsTokenRefusal; }

    // Loads and sorts the server's tags. Never throws: a failure sets showLoadingError and keeps
    // the tags. A call while a load is running only sets didLoad.
    QCoro::Task<> load();

    // Favourites compare as whole tags: the same name with another count is another favourite. A
    // change the store refuses is dropped and favoriteTags shows what the store holds.
    void addFavorite(const Tag &tag);
    void removeFavorite(const Tag &tag);
    void toggleFavorite(const Tag &tag);
    bool isTagFavorite(const Tag &tag) const;

    // Tag text: names separated by single spaces; every space splits, so "" is one empty name and
    // doubled spaces hold empty names. Names compare exactly (case-sensitive).
    static bool tagsStringContains(const QString &tagsString, const Tag &tag);
    // Appends the name, even when the text holds it already.
    static QString addingTag(const Tag &tag, const QString &toTagsString);
    // Drops every piece equal to the name; the other pieces, empty ones too, stay in order.
    static QString removingTag(const Tag &tag, const QString &fromTagsString);

    // By name in ascending Unicode code point order after canonical composition (upper case
    // before lower case, no locale rules); equal names keep their order.
    static QList<Tag> sortedByName(QList<Tag> tags);

Q_SIGNALS:
    void isLoadingChanged();
    void didLoadChanged();
    void tagsChanged();
    void favoriteTagsChanged();
    void showLoadingErrorChanged();

private:
    void refreshFavorites();

    std::shared_ptr<BookmarkClient> m_client;
    std::shared_ptr<GroupStore> m_store;
    bool m_isLoading = false;
    bool m_didLoad = false;
    QList<Tag> m_tags;
    QList<Tag> m_favoriteTags;
    bool m_showLoadingError = false;
    QString m_loadingErrorDetail;
    bool m_loadingErrorIsTokenRefusal = false;
};
