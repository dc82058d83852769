#pragma once

#include "model/Link.h"
#include "model/ListType.h"
#include "model/PostLink.h"
#include "model/SavedLink.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BookmarkClient;

// The bookmark lists the main window shows, one per list type that has been asked for, loaded from
// the server page by page, with their search texts; and the three bookmark changes (add, update,
// delete) that bring every loaded list in line with the server's lists, reloading only the rows of
// a list whose search the server must answer. Lives in memory only.
//
// One server operation at a time, in the order asked for. A change (add, update, delete) asked for
// while another operation runs waits for it and then runs; never refused, so that what the user
// asked for is either done or shown as failed. A search or a next page asked for while another
// operation the user asked for runs returns at once and sends nothing (the view asks again); one
// asked for while only a read again runs waits for it. Lists read again after a change made outside
// these operations (readAgain) are work nobody asked for: they run when nothing else runs or waits,
// and their failure is logged, not shown. A failure of any other operation is never thrown to the
// caller: it sets showLoadingError, which the main window shows and clears. GUI thread only.
class ListState final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool showLoadingError READ showLoadingError WRITE setShowLoadingError NOTIFY showLoadingErrorChanged)

public:
    // What became of add or update, so a form can keep the user's entries unless it was done.
    enum class Outcome {
        done,
        failed, // the server operation failed (showLoadingError is set), or this state went first
    };

    struct AddResult {
        Outcome outcome = Outcome::failed;
        // The bookmark as the server stored it; present only when done.
        std::optional<Link> link;
    };

    explicit ListState(std::shared_ptr<BookmarkClient> client, QObject *parent = nullptr);
    ~ListState() override;
    Q_DISABLE_COPY_MOVE(ListState)

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool isLoading);
    bool showLoadingError() const { return m_showLoadingError; }
    // Clearing the flag clears loadingErrorDetail too.
    void setShowLoadingError(bool showLoadingError);
    // Why the last failed operation failed, as the error said it (the server's reason, or the
    // address that could not be reached); empty when nothing more is known. Set with the flag.
    QString loadingErrorDetail() const { return m_loadingErrorDetail; }
    // True when that failure is the server refusing the bookmark an add or an update sent (the
    // detail then holds its reasons): the server was reached, and what it refused needs
    // correcting. Set and cleared with the flag.
    bool loadingErrorIsRefusal() const { return m_loadingErrorIsRefusal; }
    // True when that failure is the server refusing the API key. Set and cleared with the flag.
    bool loadingErrorIsTokenRefusal() const { return m_loadingErrorIsTokenRefusal; }
    // Shows a failure of work done for the lists outside them (an add whose check failed): sets
    // showLoadingError with that detail; tokenRefused: it failed for the server refusing the key.
    void reportFailure(const QString &detail, bool tokenRefused = false);

    // A list type that has never been loaded or searched reads as: no links, search text "",
    // canLoadMore and didLoad false.
    QString searchText(const ListType &type) const;
    // Stores the text only when the type already has a list; otherwise nothing changes.
    void setSearchText(const QString &text, const ListType &type);
    bool canLoadMore(const ListType &type) const;
    bool didLoad(const ListType &type) const;
    QList<Link> links(const ListType &type) const;
    // The first bookmark with the id in any list (lists in no defined order).
    std::optional<Link> link(const QString &id) const;

    // Replaces the type's list by the first page of its search.
    QCoro::Task<> loadSearch(ListType type);
    // Appends the next page when link has the id of the list's last bookmark; else does nothing.
    QCoro::Task<> loadMoreIfNeeded(ListType type, Link link);
    // Stores the search text (making a list for the type if needed) and reloads when it is empty.
    QCoro::Task<> changeSearchText(QString string, ListType type);
    // Deletes the bookmark on the server and then from every list; answers whether it was done.
    // A bookmark the server no longer has counts as deleted. Rows leaving never shift a later page:
    // the server's lists lose the bookmark too.
    QCoro::Task<Outcome> deleteLink(Link link);
    // Updates the bookmark on the server; every loaded list then shows what the server's list holds,
    // as after add(). A bookmark the server no longer has fails the update and leaves every list.
    QCoro::Task<Outcome> update(Link link);
    // A read mark made outside these operations (Mark as Read): every loaded record of the bookmark
    // takes the flag at once, sending nothing, so that rows and editors do not keep the old one.
    void applyUnread(const QString &id, bool unread);
    // After a change the server took outside these operations (a read mark), which may take a
    // bookmark into or out of a search's answer: the given lists and, with searched, every loaded
    // list of bookmarks that shows a search, are read again from the server, as many rows as they
    // held (a list never loaded is left to its first load). It runs once no operation runs or waits,
    // on the next turn of the event loop at the earliest (isLoading is set from the request on when
    // there is a list to read); the operations asked for meanwhile go first. Requests made before
    // it starts join it, so that marks made in a row cost one read; one made while it reads makes
    // one more after it, since the rows being read may predate its change. A failure leaves the
    // rows as they were and is logged, not shown: the change it follows was made. Finishes when the
    // read that covers the request has ended.
    QCoro::Task<> readAgain(QList<ListType> lists, bool searched);
    // Saves the bookmark of the add form: a create, or with known (the bookmark the server already
    // holds for the URL) an update of that one, which keeps its URL text and what the form does not
    // show. Every loaded list then shows what the server's list holds: the server's record
    // replaces the bookmark's rows in the lists that still hold it, and leaves those that no
    // longer do (all of them when the server answers that it holds the bookmark archived, the lists
    // of the tags it lost); it joins the loaded all-bookmarks list and the loaded lists of its tags
    // where the server's newest-first order puts it, unless that is after a list's last loaded row
    // while more can be loaded: a later page brings it, and the offsets of those pages stay right.
    // Whether a bookmark matches a list's search text is the server's to say (its search reads
    // words, tags and operators by a profile setting): a loaded list with a search text that the
    // bookmark's tags and archived state let it be in is read again from the server, as many rows
    // as it held, before the operation ends. The unread list is not placed into: it is refreshed
    // from the server on its own.
    QCoro::Task<AddResult> add(PostLink link, std::optional<Link> known = std::nullopt);

Q_SIGNALS:
    void isLoadingChanged();
    void showLoadingErrorChanged();
    // Any list's links, search text or paging flags were written (also when nothing differs).
    void listStatesChanged();
    // add() or update() was done, with the server's answer, once the lists here follow it: for the
    // lists kept elsewhere.
    void linkSaved(const SavedLink &saved);
    // The bookmark left every list here: deleted, or found gone from the server by an update.
    void linkRemoved(const QString &id);

private:
    class Turn;
    class ReadAgain;

    struct InternalListState {
        QList<Link> links;
        // Nothing sets it; it is carried over by every rewrite of the entry.
        std::optional<QString> tagScope;
        bool canLoadMore = false;
        // What the next load asks the server for: the search the user submitted.
        QString searchText;
        // The search the rows answer, as the last load of the first page sent it: later pages and
        // reads again ask for it, whatever was submitted since.
        QString shownSearch;
        bool didLoad = false;
    };

    InternalListState entry(const ListType &type) const;
    // Sets showLoadingError with the error's text as the detail. sentBookmark: the failed operation
    // sent a bookmark (an add or an update), which a refusal of the server then concerns.
    void reportFailure(const std::exception &error, bool sentBookmark = false);
    // Takes the bookmark out of every list and announces it with linkRemoved.
    void removeFromLists(const QString &id);
    // Brings every loaded list in line with the server's answer to an add or an update (see
    // add()), reading the lists it cannot decide for again, then ends isLoading and announces the
    // answer with linkSaved.
    QCoro::Task<> followSavedLink(SavedLink saved);
    // Puts the server's record in place of the bookmark's rows, and places or removes them where
    // this state can tell whether the server's list holds it; answers the loaded lists with a search
    // text that may hold it, which only the server can tell.
    QList<ListType> placeSavedLink(const SavedLink &saved);
    // Reads the list again from its first page, as many rows as it held, so that the user's place
    // stays and its next page starts where the server's does. Run inside another operation, while
    // isLoading is set; a failure leaves the rows as they were, and sets showLoadingError when
    // reportsFailure (the read is part of what the user asked for), else is logged.
    QCoro::Task<> reloadRows(ListType type, bool reportsFailure);
    // Sets isLoading for an operation: at once when nothing runs, else once the running operation
    // and those waiting before it have ended. False when this state went meanwhile. search: the
    // list type a search waiting loads.
    QCoro::Task<bool> takeTurn(std::optional<ListType> search = std::nullopt);
    // Whether a search of the type waits for its turn already: it reads the search text when it
    // starts, so a second one would only read the same again.
    bool searchWaits(const ListType &type) const;
    // Starts what comes next, when an operation ends or a read again is asked for while nothing
    // runs: the first operation waiting (isLoading stays set, so that nothing starts in between),
    // else the pending read again, else isLoading ends.
    void runNext();
    // The lists a read again reads, as they are now.
    QList<ListType> listsToReadAgain(const ReadAgain &request) const;
    QCoro::Task<> readListsAgain(std::shared_ptr<ReadAgain> request, QList<ListType> lists);
    void storeEntry(const ListType &type, const InternalListState &entry);
    // Sends a load's request and awaits its page. None when the request failed, which sets
    // showLoadingError and then ends isLoading (while this state lives), or when it answered after
    // this state went.
    QCoro::Task<std::optional<QList<Link>>> awaitPage(std::function<QCoro::Task<QList<Link>>()> request);

    std::shared_ptr<BookmarkClient> m_client;
    bool m_isLoading = false;
    bool m_showLoadingError = false;
    QString m_loadingErrorDetail;
    bool m_loadingErrorIsRefusal = false;
    bool m_loadingErrorIsTokenRefusal = false;
    QHash<ListType, InternalListState> m_listStates;
    // The operations waiting for their turn, first asked first.
    QList<std::shared_ptr<Turn>> m_waiting;
    // The read again that runs next once nothing else runs or waits; requests join it.
    std::shared_ptr<ReadAgain> m_pendingReadAgain;
    // The running operation is a read again.
    bool m_readingAgain = false;
};
