#pragma once

#include "model/ArchiveLink.h"
#include "model/Link.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class GroupStore;

// Makes and keeps the offline copies of bookmarked pages. A copy is the readable version of the
// page that the user's tolvex service makes, stored as "<F>.html" in the archive folder with its
// images in "<F>_images/" (F a fresh UUID), plus a record in the shared store's "archiveLinks"
// list. Also keeps "pendingMarkAsReadIds", the bookmarks whose mark-as-read request has still to
// reach the server.
//
// Both programs use the same store and folder. Every list change is one transaction of the store
// that touches only the rows it concerns (one row per record), so neither program loses the
// other's changes; a stored record this version cannot read is skipped and stays stored.
//
// A bookmark has at most one stored record, a copy or a failure record: storing one checks, in the
// same transaction, for a record of that bookmark (each row names its bookmark as its owner, so
// that the check costs the same however many copies are stored). Records that name no bookmark
// are left alone.
//
// GUI thread only, but for a service over a store of its own, whose loadArchiveLinks(),
// removeDuplicateCopies(), removeStrayImageFolders() and removeCopies() may run on any one thread. The synchronous
// operations throw GroupStoreError when the store cannot be read or changed; nothing of a failed
// change is kept.
class ArchiveService final
{
public:
    struct ReadableArticle {
        std::optional<QString> title;
        std::optional<QString> excerpt;
        QString html;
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
    // When the bookmark has a copy stored already (the other program may have made it meanwhile),
    // that copy stays and is given back instead, and the new one's files are removed; a failure
    // record of the bookmark gives way to the new copy. Throws ArchiveServiceError (a blank or unusable endpoint, a
    // status outside 200-299, an unreadable answer, no article), NetworkError (transport failures), ArchiveFileError
    // (the document could not be written) or GroupStoreError. Nothing is written before tolvex has answered, and a
    // failure after that leaves no files behind.
    //
    // The operation holds what it needs, so it completes even when the service is destroyed.
    QCoro::Task<ArchiveLink> archive(Link link, std::optional<QString> metadataEndpoint);

    // The stored records in the order they were added, without their article (content), so that
    // the list costs what the records' other fields cost however large the articles are. A record
    // that does not read is skipped.
    QList<ArchiveLink> loadArchiveLinks() const;

    // Whether stored records have still to get the outline that loadArchiveLinks() reads in their
    // place: records stored by earlier versions. loadArchiveLinks() makes them, reading every
    // article once.
    bool hasUnconvertedRecords() const;
    QString storePath() const;

    // The record's outline, as the service stores it beside the record.
    static QJsonObject recordOutline(const QJsonObject &record);

    // The article of the first stored record with the id; nothing when there is none.
    std::optional<QString> loadContent(const QString &recordId) const;

    // Removes the copy's record with its HTML file and images folder, in one store transaction.
    // Only files that this service names are removed: an HTML file directly inside the archive
    // folder named by a UUID and ".html", and that UUID's "_images" folder; any other dataURL (a
    // failure record's "about:blank", a changed or foreign record) removes the record only. Throws
    // ArchiveFileError when the HTML file exists but cannot be removed, and GroupStoreError when
    // the record cannot be removed; then nothing is removed. A failure to remove the images folder
    // is ignored.
    void deleteArchive(const ArchiveLink &link);

    // What removeCopies() did: the ids of the records no longer stored, and how many records stay
    // because their copy could not be removed, with the reason of the first.
    struct Removal {
        QStringList removedIds;
        qsizetype failedCount = 0;
        QString failure;
    };

    // Removes the records with their files as deleteArchive() removes one, the records in one
    // store transaction (a thousand records cost one commit, not a thousand); a record whose HTML
    // file cannot be removed stays stored with its files. The images folders go after the commit.
    // Takes its time with many copies: run it off the GUI thread. Throws GroupStoreError when the
    // store cannot be changed; then no record is removed.
    Removal removeCopies(const QList<ArchiveLink> &records);

    // Removes the "<UUID>_images" folders of the archive folder that nothing owns: no record's
    // dataURL names "<UUID>.html", no such file exists, and neither the folder nor anything
    // directly in it has changed for an hour (a download of either program may be filling it).
    // Failures are ignored: the folder is tried again next time.
    void removeStrayImageFolders(const QList<ArchiveLink> &records) const;

    // Drops every stored record with the link's id; touches no file.
    void removeArchiveRecord(const ArchiveLink &link);

    // Appends a record of a failed download: no content, dataURL "about:blank", downloadFailed,
    // dateAdded the bookmark's creation date. Gives it back as loadArchiveLinks() reads it. When the
    // bookmark has a record stored already, a copy or a failure record, nothing is appended and that
    // record is given back.
    ArchiveLink recordFailedDownload(const Link &link);

    // Leaves one stored record per bookmark, as earlier versions (or two programs storing at once)
    // could leave several: a copy stays over a failure record, then the one stored last; the files
    // of the copies removed are removed on a worker thread. Also names the bookmark of every row
    // stored without one, so that later checks find it. True when a record was removed. Throws
    // GroupStoreError; then nothing is removed.
    bool removeDuplicateCopies();

    // Replaces the first stored record with the link's id; nothing is written when there is none.
    // A link without content keeps the stored record's article.
    void updateArchiveRecord(const ArchiveLink &link);

    // The mark-as-read queue: each id at most once, in order of first queuing.
    void queuePendingMarkAsRead(const QString &linkId);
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
