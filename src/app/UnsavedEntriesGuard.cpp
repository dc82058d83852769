/*
 * Decides whether the main window may close while the add or edit windows hold unsaved entries.
 * During a save, mayClose refuses and saveEnded closes the main window once the save is over.
 * Otherwise it asks once whether to discard, listing the open windows with entries, and on Discard
 * closes the main window again with m_discardConfirmed set so that the next mayClose lets it
 * through. withdrawMootQuestion takes the question away when the set of windows with entries
 * changes while it is shown.
 */
#include "app/UnsavedEntriesGuard.h"

#include "app/mainwindow/MainWindow.h"
#include "app/scenes/LinkAddScene.h"
#include "app/scenes/LinkEditScene.h"
#include "app/scenes/SceneWindow.h"
#include "appstate/AddState.h"
#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "views/AlertPresenter.h"
#include "views/LinkEditView.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

bool isOpen(const SceneWindow *window)
{
    // A hidden window counts as closed.
    return window && window->isVisible();
}

bool holdsEntries(const AddState &state)
{
    // Fields holding only whitespace count as empty.
    return !state.urlString().trimmed().isEmpty() || !state.title().trimmed().isEmpty()
        || !state.description().trimmed().isEmpty() || !state.tagsString().trimmed().isEmpty();
}

// The edit form differs from the record as last known: the list's copy of the bookmark (a save
// puts the edited one there), or the copy in the archive.
bool holdsChanges(const EditState &state)
{
    QString url;
    QString title;
    QString description;
    QStringList tags;
    bool unread = false;
    // The list's copy of the bookmark, found by id, replaces the form's link when the list has it.
    if (std::optional<Link> link = state.currentLink()) {
        if (state.listState()) {
            if (const std::optional<Link> listed = state.listState()->link(link->id))
                link = listed;
        }
        url = link->url;
        title = link->title.value_or(QString());
        description = link->description.value_or(QString());
        tags = link->tags;
        unread = link->unread;
    } else if (std::optional<ArchiveLink> copy = state.currentArchiveLink()) {
        if (state.archiveState()) {
            // If more than one archive entry has the id, the last one wins.
            for (const ArchiveLink &listed : state.archiveState()->archiveLinks()) {
                if (listed.id == copy->id)
                    copy = listed;
            }
        }
        url = copy->url;
        title = copy->title.value_or(QString());
        description = copy->description.value_or(QString());
        tags = copy->tags;
    } else {
        // With neither a link nor an archive copy there is nothing to compare, so there is nothing
        // to lose.
        return false;
    }
    // Tags are compared as the space-split form text with empty parts skipped and order kept: "a
    // b" gives [a, b]. Unread is compared only for a link, not for an archive copy.
    return state.urlString() != url || state.title() != title || state.description() != description
        || state.tagsString().split(QLatin1Char(' '), Qt::SkipEmptyParts) != tags
        || (state.currentLink() && state.unread() != unread);
}

}

UnsavedEntriesGuard::UnsavedEntriesGuard(MainWindow *mainWindow, OverallAppState *overallAppState,
    LinkAddScene *addScene, LinkEditScene *editScene, AlertPresenter &alerts, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
    , m_overallAppState(overallAppState)
    , m_addScene(addScene)
    , m_editScene(editScene)
    , m_alerts(alerts)
{
    mainWindow->setCloseGuard([this] { return mayClose(); });
    // Both signals also fire when a save or load starts; saveEnded re-checks on a later turn, so
    // that does no harm.
    connect(overallAppState->addState(), &AddState::isSavingChanged, this, &UnsavedEntriesGuard::saveEnded);
    connect(overallAppState->listState(), &ListState::isLoadingChanged, this, &UnsavedEntriesGuard::saveEnded);
    NavigationState *navigation = overallAppState->navigationState();
    connect(navigation, &NavigationState::showsAddViewChanged, this, &UnsavedEntriesGuard::withdrawMootQuestion);
    connect(navigation, &NavigationState::presentedEditLinkChanged, this, &UnsavedEntriesGuard::withdrawMootQuestion);
}

bool UnsavedEntriesGuard::isSaving() const
{
    // An add save counts only while the add window is open.
    if (m_overallAppState && m_overallAppState->addState()->isSaving() && m_addScene && isOpen(m_addScene->window()))
        return true;
    if (m_editScene && isOpen(m_editScene->window())) {
        if (const auto *form = qobject_cast<LinkEditView *>(m_editScene->window()->content()))
            return form->isSaving();
    }
    return false;
}

QStringList UnsavedEntriesGuard::windowsWithEntries() const
{
    QStringList windows;
    if (!m_overallAppState)
        return windows;
    if (m_addScene && isOpen(m_addScene->window()) && holdsEntries(*m_overallAppState->addState()))
        windows.append(m_addScene->window()->windowTitle());
    // The edit window counts only while it shows the form.
    if (m_editScene && isOpen(m_editScene->window()) && m_editScene->showsForm() && m_editScene->editState()
        && holdsChanges(*m_editScene->editState()))
        windows.append(m_editScene->window()->windowTitle());
    return windows;
}

bool UnsavedEntriesGuard::mayClose()
{
    // A confirmed discard lets exactly one close through, and the flag is reset as it is read.
    if (std::exchange(m_discardConfirmed, false))
        return true;
    if (isSaving()) {
        // Closed once the save has ended; what it leaves behind (a failed save's entries) is
        // asked about then.
        m_closeAfterSave = true;
        return false;
    }
    const QStringList windows = windowsWithEntries();
    if (windows.isEmpty())
        return true;
    // A question already on screen is not asked again; the close is refused until it is answered.
    if (m_asking)
        return false;
    m_asking = true;
    // Stored so withdrawMootQuestion can tell when the answer would no longer cover the same
    // windows.
    m_askedAbout = windows;
    const QString title = windows.size() == 1 ? tr("Discard what you entered in “%1”?").arg(windows.constFirst())
                                              : tr("Discard what you entered in %1 windows?").arg(windows.size());
    // ask returns a function that takes the question away, kept for withdrawMootQuestion.
    m_withdrawQuestion
        = m_alerts.ask(m_mainWindow, title, tr("Closing orvel loses the entries that have not been saved."),
            tr("Discard"), [self = QPointer(this)](bool discard) {
                // The guard may have been deleted before the answer came.
                if (!self)
                    return;
                self->m_asking = false;
                self->m_withdrawQuestion = nullptr;
                if (!discard || !self->m_mainWindow)
                    return;
                // Set around close() so the close guard's mayClose lets it through; cleared
                // afterwards in case close() did not reach mayClose.
                self->m_discardConfirmed = true;
                self->m_mainWindow->close();
                self->m_discardConfirmed = false;
            });
    return false;
}

void UnsavedEntriesGuard::saveEnded()
{
    // Neither a waiting close nor an open question: nothing to do.
    if (!m_closeAfterSave && !m_asking)
        return;
    // On a later turn: the form finishes its own work on the save's end first (clearing the
    // entries, closing its window).
    QTimer::singleShot(0, this, [this] {
        withdrawMootQuestion();
        // A save still running, such as another window's, keeps the close waiting.
        if (!m_closeAfterSave || isSaving() || !m_mainWindow)
            return;
        m_closeAfterSave = false;
        m_mainWindow->close();
    });
}

void UnsavedEntriesGuard::withdrawMootQuestion()
{
    // Saved (or closed) meanwhile: the question no longer says what Discard would lose. Taken
    // away, as declined; the program stays, and a new close asks afresh.
    if (!m_asking || windowsWithEntries() == m_askedAbout)
        return;
    // Exchanged, so the question is taken away only once.
    if (const std::function<void()> withdraw = std::exchange(m_withdrawQuestion, nullptr))
        withdraw();
    m_asking = false;
}
