#pragma once

#include "model/ArchiveLink.h"
#include "model/Link.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GroupStore;

// Makes and keeps the offline copies of bookmarked pages. A copy is the readable version of the
// page that the user's tolvex service makes, stored as "<F>.html" in the archive folder with its
// images in "<F>_images/" (F a fresh UUID), plus a record in the shared store's "archiveLinks"
// list. Also keeps "pendingMarkAsReadIds", the bookmarks whose mark-as-read request has still to
// reach the server. A record's dataURL names its document, which is looked for in the archive
// folder by its name alone (documentPath()), so the copies move with their folder.
//
// Both programs use the same store and folder. Every list change is one transaction of the store
// that touches only the rows it concerns (one row per record), so neither program loses the
// other's changes; a stored record this version cannot read is skipped and stays stored.
//
// A bookmark has at most one stored record, a copy or a failure record, and one rule decides which
// one stays: a copy whose document is there over a failure record over a copy whose document is
// gone; a new copy that the user asked for replaces whatever is stored, any other new record only
// what is worth less. Storing weighs the new record against the stored one in the same
// transaction (each row names its bookmark as its owner, so that this costs the same however many
// copies are stored), and the files of the record that goes are removed. Once the duplicates of
// earlier versions are reduced (removeDuplicateCopies()), the store itself refuses a second row
// of a bookmark. Records that name no bookmark are left alone.
//
// GUI thread only, but for a service over a store of its own, whose loadArchiveLinks(),
// removeDuplicateCopies(), removeStrayFiles() and removeCopies() may run on any one thread. The
// synchronous operations throw GroupStoreError when the store cannot be read or changed (but
// removeCopies(), which says so in what it gives back); nothing of a failed change is kept.
class ArchiveService final
{
public:
    struct ReadableArticle {
        std::optional<QString> title;
        std::optional<QString> excerpt;
        QString html;
    };

    // Who wants a copy, which decides whether it replaces the record that the bookmark has stored.
    enum class Request {
        user, // "Download for offline reading": the new copy replaces whatever is stored
        sync, // a synchronisation or retry pass: the new copy leaves a copy with its document alone
    };

    static inline const QString archiveLinksKey = QStringLiteral("archiveLinks");
    static inline const QString pendingMarkAsReadIdsKey = QStringLiteral("pendingMarkAsReadIds");

    // archivesFolder: where the copies' files go (GroupFolder::archivesPath() in the programs);
    // created when the first copy is written.
    ArchiveService(std::shared_ptr<GroupStore> store, QString archivesFolder);
    ~ArchiveService();
    Q_DISABLE_COPY_MOVE(ArchiveService)

    QString archivesFolder() const { return m_archivesFolder; }

    // Fetches the page's readable version from tolvex at metadataEndpoint (as the settings hold
    // it), stores its document and images, and appends its record (originalLinkId: the bookmark's
    // id, dateAdded: its creation date, content: the document), which it gives back as
    // loadArchiveLinks() reads it, so a caller can show it without reading the whole list again.
    // When the bookmark has a record stored already (the other program may have made it
    // meanwhile), the rule above decides: the record that goes is removed with its files, and a
    // stored copy that stays is given back instead. Throws ArchiveServiceError (a blank or
    // unusable endpoint, a status outside 200-299, an unreadable answer, no article), NetworkError
    // (transport failures), ArchiveFileError (the document could not be written) or
    // GroupStoreError. Nothing is written before tolvex has answered, and a failure after that
    // leaves no files behind.
    //
    // The operation holds what it needs, so it completes even when the service is destroyed.
    QCoro::Task<ArchiveLink> archive(Link link, std::optional<QString> metadataEndpoint, Request request);

    // The stored records in the order they were added, without their article (content), so that
    // the list costs what the records' other fields cost however large the articles are. A record
    // that does not read is skipped.
    QList<ArchiveLink> loadArchiveLinks() const;

    // Whether stored records have still to get the outline that loadArchiveLinks() reads in their
    // place: records stored by earlier versions. loadArchiveLinks() makes them, reading every
    // article once.
    bool hasUnconvertedRecords() const;
    QString storePath() const;
    // How long the store waits for the other program's change (GroupStore::busyTimeout()).
    std::chrono::milliseconds storeBusyTimeout() const;

    // The record's outline, as the service stores it beside the record.
    static QJsonObject recordOutline(const QJsonObject &record);

    // Where the record's document is now: the file of the name that its dataURL names, directly
    // inside archivesFolder, when that name is a UUID and ".html". A record holds the absolute path
    // of the folder it was stored in, which may have moved since (a backup restored to another home,
    // another data folder), so the name alone decides. Nothing for any other dataURL: a failure
    // record's "about:blank", a changed or foreign record. Does not look at the disk.
    static std::optional<QString> documentPath(const ArchiveLink &record, const QString &archivesFolder);
    // The record's document as it may be opened: the canonical path of documentPath() when that is
    // a file which, links resolved, lies inside archivesFolder. A link to a file elsewhere is no
    // document: what it points to was not stored by this program, and the viewer must not open it.
    // Looks at the disk.
    static std::optional<QString> documentFile(const ArchiveLink &record, const QString &archivesFolder);
    // Whether the record is a copy with a document (documentFile()). What a pass counts as present
    // and what the viewer opens follow this one rule. Looks at the disk.
    static bool hasDocument(const ArchiveLink &record, const QString &archivesFolder);

    // The article of the first stored record with the id; nothing when there is none.
    std::optional<QString> loadContent(const QString &recordId) const;

    // Removes the copy's record, and then its HTML file and images folder: a record never names a
    // removed file, even when the program is killed in between, and the store is held for the
    // record only. Only files that this service names are removed: an HTML file directly inside
    // the archive folder named by a UUID and ".html", and that UUID's "_images" folder; any other
    // dataURL (a failure record's "about:blank", a changed or foreign record) removes the record
    // only. Throws ArchiveFileError when the HTML file exists but cannot be removed (found out
    // before the record goes), and GroupStoreError when the record cannot be removed; then
    // nothing is removed. A file that resists once its record is gone (its folder was made
    // read-only in between) stays, named by no record, for the clean-up at start
    // (removeStrayFiles()); a failure to remove the images folder is ignored.
    void deleteArchive(const ArchiveLink &link);

    // What removeCopies() did: the ids of the records no longer stored, and how many records stay
    // because their copy could not be removed, with the reason of the first.
    struct Removal {
        QStringList removedIds;
        qsizetype failedCount = 0;
        QString failure;
    };

    // Removes the records with their files as deleteArchive() removes one: a record whose HTML
    // file cannot be removed stays stored with its files. The records go in short store
    // transactions (a thousand small records cost a few commits, not a thousand), each ended by
    // time rather than by a number of records, as one record's article may take megabytes, and
    // followed by the removal of its copies' files, so that other writes to the store wait for
    // one short transaction at most. removed, when given, is called with the ids of each
    // transaction's records once they are no longer stored and before their files go, on the
    // thread that runs this, so that a list can drop them as they go. Takes its time with many
    // copies: run it off the GUI thread. When the store cannot be changed, the records not
    // removed by then stay stored with their files, and count as failed with the store's reason.
    Removal removeCopies(
        const QList<ArchiveLink> &records, const std::function<void(const QStringList &)> &removed = {});

    // Removes the copies' files in the archive folder that no stored row names (a program killed
    // between writing a copy and storing its record leaves them): a "<UUID>.html" file, and a
    // "<UUID>_images" folder whose "<UUID>.html" is gone, once they have not changed for an hour
    // (a download of either program may be writing them), the folder's own entries included; and
    // a document's temporary file "<UUID>.html.XXXXXX" (left by a kill before its rename) once it
    // has not changed for an hour. A row names the document its dataURL names; a row whose stored
    // text is not JSON names every "<UUID>.html" in that text. Reads the rows, and throws
    // GroupStoreError when it cannot; then nothing is removed. Failures to remove are ignored: the
    // files are tried again next time. Works on the disk: not on the GUI thread.
    void removeStrayFiles() const;

    // Drops every stored record with the link's id; touches no file.
    void removeArchiveRecord(const ArchiveLink &link);

    // Appends a record of a failed download: no content, dataURL "about:blank", downloadFailed,
    // dateAdded the bookmark's creation date. Gives it back as loadArchiveLinks() reads it. It
    // takes the place only of a stored copy whose document is gone (removed as above); any other
    // stored record stays and is given back instead.
    ArchiveLink recordFailedDownload(const Link &link);

    // Leaves one stored record per bookmark, as earlier versions (or two programs storing at once)
    // could leave several, by the rule above: of the records worth most, the one stored last (the
    // one the user asked for last, as earlier versions kept every download). The files of the
    // records removed are removed on a worker thread. Also names the bookmark of every row stored
    // without one, and once every bookmark has one row, the store refuses a second from then on
    // (a row this version cannot read keeps it from that until it is gone). True when a bookmark
    // had several records. Throws GroupStoreError; then nothing is removed.
    bool removeDuplicateCopies();

    // Replaces the first stored record with the link's id; nothing is written when there is none.
    // A link without content keeps the stored record's article, which is not read: a record this
    // version cannot read (not a JSON object) then stays as it is.
    void updateArchiveRecord(const ArchiveLink &link);

    // One change of the mark-as-read queue: the id queued, or taken off.
    struct MarkAsReadChange {
        QString linkId;
        bool queued = true;
    };

    // The mark-as-read queue: each id at most once, in order of first queuing.
    void queuePendingMarkAsRead(const QString &linkId);
    // Makes the changes in order, in one transaction: the store takes all of them or none.
    void changePendingMarkAsRead(const QList<MarkAsReadChange> &changes);
    // The queue, emptied.
    QStringList dequeuePendingMarkAsReadIds();
    // The queue, left as it is.
    QStringList pendingMarkAsReadIds() const;
    // Takes one id off the queue (once its request has reached the server).
    void removePendingMarkAsRead(const QString &linkId);

    // The tolvex readable call for the bookmark's URL text, sent as it is. Throws as archive() does.
    static QCoro::Task<ReadableArticle> fetchReadableContent(QString pageUrl, QString endpoint);

    // The readable endpoint for the configured endpoint text: its path, less one trailing "/",
    // followed by "/readable" when it ends in "/api" (any case), else by "/api/readable"; the
    // query dropped. Throws ArchiveServiceError (invalidEndpoint) when the text is not a URL.
    static QUrl readableEndpoint(const QString &endpoint);

    // The stored document: a fixed page of 17 lines around the article, the title escaped (the
    // page's address when there is no title).
    static QString htmlDocument(const QString &content, const std::optional<QString> &title, const QString &url);

private:
    std::shared_ptr<GroupStore> m_store;
    QString m_archivesFolder;
};
