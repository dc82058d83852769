#pragma once

#include "model/ArchiveLink.h"
#include "model/Clock.h"
#include "model/Link.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ArchiveState;
class ListState;
class NavigationState;
class TagState;

// The model of one edit-link form: one bookmark or one stored offline copy loaded into five
// fields (URL text, title, description, tag text, unread flag), and the writing back of what the
// user changed. Each editor (the edit window, the inspector, a stored copy's sheet) has its own, so
// that one editor never replaces what another one shows.
//
// A loaded bookmark follows the list state: when a list receives a newer record of it (a refresh, a
// read mark), the fields the user has not changed take the new values and the changed ones keep
// the user's. A loaded stored copy follows the archive's list in the same way. A save starts from
// the bookmark as last received and changes only the fields the user changed.
//
// At most one of currentLink and currentArchiveLink is present; each load replaces the whole form.
// save() and markReadAndClose() neither reload nor clear the form: the form closes the editor.
// GUI thread only.
class EditState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditState)

public:
    // The callbacks run on the GUI thread; the application state installs them. These two never
    // throw.
    using MarkAsReadCallback = std::function<QCoro::Task<>(ArchiveLink)>;
    // The edited bookmark and its new unread flag.
    using ToggleUnreadCallback = std::function<QCoro::Task<>(Link, bool)>;
    // The bookmark with the id, for a stored copy whose bookmark the list state does not hold:
    // found where the application keeps others (the unread list) or fetched from the server.
    // Fails by throwing an OrvelError that says why it cannot be had.
    using FindLinkCallback = std::function<QCoro::Task<Link>(QString)>;

    // The sibling states belong to the application state, which outlives this object. clock gives
    // the time a saved copy is stamped with.
    EditState(TagState *tagState, ListState *listState, NavigationState *navigationState, ArchiveState *archiveState,
        Clock clock = systemClock(), QObject *parent = nullptr);
    ~EditState() override;

    // The tag list and the favourites the form suggests from.
    TagState *tagState() const;
    ListState *listState() const;
    NavigationState *navigationState() const;
    ArchiveState *archiveState() const;

    // The bookmark as last received: as loaded, or a newer record followed since.
    std::optional<Link> currentLink() const { return m_currentLink; }
    void setCurrentLink(const std::optional<Link> &link);

    std::optional<ArchiveLink> currentArchiveLink() const { return m_currentArchiveLink; }
    void setCurrentArchiveLink(const std::optional<ArchiveLink> &archiveLink);

    // True while a stored copy is loaded: the form then hides the unread toggle and offers
    // markReadAndClose() instead. Changes with currentArchiveLinkChanged.
    bool isArchiveLink() const { return m_currentArchiveLink.has_value(); }

    QString urlString() const { return m_urlString; }
    void setUrlString(const QString &urlString);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    QString description() const { return m_description; }
    void setDescription(const QString &description);

    // Tag names separated by spaces.
    QString tagsString() const { return m_tagsString; }
    void setTagsString(const QString &tagsString);

    bool unread() const { return m_unread; }
    void setUnread(bool unread);

    // Why the last save was not carried out whole: refused before anything was sent (a URL text
    // that is no URL), or a stored copy saved without its bookmark; empty otherwise. Cleared by a
    // new URL text, a load and a reset.
    QString saveError() const { return m_saveError; }

    // Callbacks cannot be compared: every assignment, an empty one too, announces a change.
    const MarkAsReadCallback &onMarkAsRead() const { return m_onMarkAsRead; }
    void setOnMarkAsRead(MarkAsReadCallback onMarkAsRead);
    const ToggleUnreadCallback &onToggleUnread() const { return m_onToggleUnread; }
    void setOnToggleUnread(ToggleUnreadCallback onToggleUnread);
    const FindLinkCallback &onFindLink() const { return m_onFindLink; }
    void setOnFindLink(FindLinkCallback onFindLink);

    void load(const Link &link);
    // A read mark made elsewhere (the lists, the bookmark's page): a loaded bookmark with the id
    // takes the flag, unless the user changed the unread switch. For a bookmark the list state does
    // not hold, whose records are not followed.
    void followUnread(const QString &id, bool unread);
    // The form shows the copied page's address (url), never the stored file; unread is false.
    void load(const ArchiveLink &archiveLink);
    void reset();

    // Writes the form back: a bookmark through the list state, then, when the unread flag differs
    // from currentLink's, through onToggleUnread; a stored copy into the archive, then its
    // bookmark, marked read and with only the fields the user changed in the copy's form. The
    // copy's bookmark is the list state's record, else the one onFindLink finds. The form's values
    // are taken when the call begins, so the form may be cleared or closed meanwhile. Announces
    // every bookmark it wrote with linkSaved.
    //
    // True when everything was saved (a bookmark the user did not change needs no write). False
    // when nothing is loaded; when the URL text is neither empty nor the loaded one nor a URL
    // (saveError then says so, and nothing is sent); when a stored copy was saved but its
    // bookmark could not be had (saveError says so and why, and the form keeps the entries for
    // another try); or when the list state did not carry out the bookmark's update (the server
    // failed, or the bookmark is gone from the server and left the lists; an update asked for
    // while another list operation runs waits for it): the list state's showLoadingError is then
    // set, with the reason, and the form keeps the user's entries for another try. No toggle
    // callback runs for an update that was not carried out. False too when a stored copy's record
    // could not be written (the shared store stayed locked); then nothing is sent and the form
    // keeps the entries as well.
    QCoro::Task<bool> save();

    // With a stored copy loaded: marks its bookmark read through onMarkAsRead, then closes the
    // editor. With none loaded it does nothing and the editor stays open.
    QCoro::Task<> markReadAndClose();

    // The tag names of a tag text: split at spaces, empty pieces (doubled, leading or trailing
    // spaces) left out, since an empty name is not a tag.
    static QStringList tagNames(const QString &tagsString);

    // The URL text a save sends: current (the server's own text, whatever a URL parser makes of
    // it) when the field is empty or holds it unchanged, else the typed text when it is a URL;
    // none when it is not.
    static std::optional<QString> editedUrl(const QString &urlString, const QString &current);
    // editedUrl of the form's URL text against the loaded bookmark's or copy's; none when nothing
    // is loaded.
    std::optional<QString> urlToSend() const;

Q_SIGNALS:
    void currentLinkChanged();
    void currentArchiveLinkChanged();
    void urlStringChanged();
    void titleChanged();
    void descriptionChanged();
    void tagsStringChanged();
    void unreadChanged();
    void saveErrorChanged();
    void onMarkAsReadChanged();
    void onToggleUnreadChanged();
    void onFindLinkChanged();
    // A bookmark was written to the server as it now is (unread flag included).
    void linkSaved(const Link &link);

private:
    struct Form {
        std::optional<Link> link;
        std::optional<ArchiveLink> archiveLink;
        QString urlString;
        QString title;
        QString description;
        QString tagsString;
        bool unread = false;
    };

    void setSaveError(const QString &saveError);
    QCoro::Task<bool> saveLink(Form form);
    QCoro::Task<bool> saveArchiveLink(Form form);
    // Sends the bookmark; false (and the list state's error shown) when that was not carried out.
    QCoro::Task<bool> sendUpdate(Link link);
    void followListState();
    // A newer record of the loaded copy in the archive's list (same id): followed as follow() does
    // a bookmark's. A copy no longer listed is left to the editor's host, which closes.
    void followArchiveState();
    // A newer record of the loaded bookmark (same id): the fields that still show the previous
    // record's values take the new ones, and it becomes currentLink. Anything else is ignored.
    void follow(const Link &latest);
    // The fields that still show the previous record's URL, title, description and tags take the
    // latest record's: a field that differs holds the user's typing, which stays.
    template <typename Record> void followTexts(const Record &previous, const Record &latest);

    const QPointer<TagState> m_tagState;
    const QPointer<ListState> m_listState;
    const QPointer<NavigationState> m_navigationState;
    const QPointer<ArchiveState> m_archiveState;
    const Clock m_clock;

    std::optional<Link> m_currentLink;
    std::optional<ArchiveLink> m_currentArchiveLink;
    // The loaded bookmark's record in the list state when last looked at, so that only a change
    // there is followed (a list still holding an older record does not undo a newer one).
    std::optional<Link> m_listedLink;
    QString m_urlString;
    QString m_title;
    QString m_description;
    QString m_tagsString;
    bool m_unread = false;
    QString m_saveError;
    MarkAsReadCallback m_onMarkAsRead;
    ToggleUnreadCallback m_onToggleUnread;
    FindLinkCallback m_onFindLink;
};
