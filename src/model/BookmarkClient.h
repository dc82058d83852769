#pragma once

#include "model/Link.h"
#include "model/PostLink.h"
#include "model/SavedLink.h"
#include "model/Tag.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The bookmark server as the state objects see it. Every operation fails by throwing an
// OrvelError subtype. Parameters are taken by value: the tasks outlive their callers' arguments.
class BookmarkClient
{
public:
    virtual ~BookmarkClient() = default;

    // How many bookmarks a full page is expected to hold.
    virtual qint64 pageSize() const = 0;

    // The first page of the bookmarks carrying all of tags and matching searchText.
    virtual QCoro::Task<QList<Link>> loadLinks(QStringList tags, std::optional<QString> searchText) = 0;
    // The page of the same search that starts at offset (the number of bookmarks already held).
    virtual QCoro::Task<QList<Link>> loadMoreLinks(qint64 offset, QStringList tags, std::optional<QString> searchText)
        = 0;
    // Creates the bookmark and gives it back as the server stored it, with the server's id. For a
    // URL the server holds already, that bookmark comes back, archived or not.
    virtual QCoro::Task<SavedLink> createLink(PostLink link) = 0;
    // Changes the bookmark's URL, title, description, tags and unread flag and gives it back as the
    // server stored it; what this system does not hold (notes, sharing, archiving) stays as it was.
    virtual QCoro::Task<SavedLink> updateLink(Link link) = 0;
    virtual QCoro::Task<> deleteLink(Link link) = 0;
    // The bookmark with the id as the server holds it; fails with a ServerError (bookmarkGone)
    // when the server has none.
    virtual QCoro::Task<Link> loadLink(QString id) = 0;
    // The bookmark the server holds for the URL text, which it matches in its own normalised form;
    // none when the URL is not bookmarked. The text is sent as it is given: the server compares
    // texts, so a re-encoded URL (an IDN host in punycode, an escape changed) would miss the
    // bookmark.
    virtual QCoro::Task<std::optional<Link>> checkLink(QString urlText) = 0;
    // Every tag, in the server's order.
    virtual QCoro::Task<QList<Tag>> loadTags() = 0;

protected:
    BookmarkClient() = default;
    BookmarkClient(const BookmarkClient &) = default;
    BookmarkClient &operator=(const BookmarkClient &) = default;
};
