/*
 * Connects each of the three state flags to a handler that presents one alert through the
 * presenter and, from the alert's dismissal callback, lowers that flag again. A handler presents
 * nothing while its own alert is still up: the list and tag handlers check a showing flag, the
 * archive handler a stored error id, and each is reset only in the dismissal callback. Each
 * callback holds a QPointer to this object, so a dismissal after it is gone does nothing.
 * presentPending runs all three handlers once, for flags that were already up before the
 * connections were made.
 */
#include "app/mainwindow/MainWindowAlerts.h"

#include "archive/ArchiveState.h"
#include "list/ListState.h"
#include "tag/TagState.h"
#include "views/AlertPresenter.h"
#include "views/ListFailureText.h"

#include <QWidget>

namespace {

// Each alert is a source of its own for the presenter.
const QString listSource = QStringLiteral("list");
const QString tagsSource = QStringLiteral("tags");
const QString downloadSource = QStringLiteral("download");

}

MainWindowAlerts::MainWindowAlerts(
    ListState *listState, TagState *tagState, ArchiveState *archiveState, AlertPresenter *presenter, QWidget *window)
    : QObject(window)
    , m_listState(listState)
    , m_tagState(tagState)
    , m_archiveState(archiveState)
    , m_presenter(presenter)
    , m_window(window)
{
    if (m_listState)
        connect(m_listState, &ListState::showLoadingErrorChanged, this, &MainWindowAlerts::listErrorChanged);
    if (m_tagState)
        connect(m_tagState, &TagState::showLoadingErrorChanged, this, &MainWindowAlerts::tagErrorChanged);
    if (m_archiveState)
        connect(m_archiveState, &ArchiveState::presentedErrorChanged, this, &MainWindowAlerts::archiveErrorChanged);
}

void MainWindowAlerts::presentPending()
{
    listErrorChanged();
    tagErrorChanged();
    archiveErrorChanged();
}

void MainWindowAlerts::listErrorChanged()
{
    // m_showingListError stays true until the dismissal callback runs, so further
    // showLoadingErrorChanged signals while the alert is up present nothing.
    if (!m_presenter || !m_listState || !m_listState->showLoadingError() || m_showingListError)
        return;
    m_showingListError = true;
    // The parent comes from the list error window callback when one is set and answers a window;
    // otherwise the main window is used.
    QWidget *other = m_listErrorWindow ? m_listErrorWindow() : nullptr;
    const ListFailureText text = ListFailureText::of(*m_listState);
    m_presenter->present(other ? other : m_window.data(), listSource, text.title, text.message,
        m_listState->loadingErrorDetail(), [self = QPointer(this)] {
            if (!self)
                return;
            self->m_showingListError = false;
            if (self->m_listState)
                self->m_listState->setShowLoadingError(false);
        });
}

void MainWindowAlerts::tagErrorChanged()
{
    if (!m_presenter || !m_tagState || !m_tagState->showLoadingError() || m_showingTagError)
        return;
    m_showingTagError = true;
    const ListFailureText text = ListFailureText::of(*m_tagState);
    m_presenter->present(
        m_window, tagsSource, text.title, text.message, m_tagState->loadingErrorDetail(), [self = QPointer(this)] {
            if (!self)
                return;
            self->m_showingTagError = false;
            if (self->m_tagState)
                self->m_tagState->setShowLoadingError(false);
        });
}

void MainWindowAlerts::archiveErrorChanged()
{
    // A non-empty id means a download alert is on screen; a newer error waits for that alert's
    // dismissal callback.
    if (!m_presenter || !m_archiveState || !m_shownArchiveErrorId.isEmpty())
        return;
    const std::optional<ArchiveState::ArchiveError> error = m_archiveState->presentedError();
    if (!error)
        return;
    m_shownArchiveErrorId = error->id.toString();
    // The archive's texts are data, shown as they are.
    m_presenter->present(m_window, downloadSource, error->title, error->message, QString(), [self = QPointer(this)] {
        if (!self)
            return;
        // The id is cleared before anything else, so the archiveErrorChanged call below is not
        // stopped by its own guard.
        const QString shownId = std::exchange(self->m_shownArchiveErrorId, QString());
        if (!self->m_archiveState)
            return;
        // A newer error that came up while this one was on screen is not cleared with it, but
        // presented in turn.
        const std::optional<ArchiveState::ArchiveError> current = self->m_archiveState->presentedError();
        // Example: error A is on screen and B replaces it in the state; dismissing A finds B's id,
        // not A's, so B is presented instead of being cleared. When nothing is flagged any more,
        // the else branch returns at the !error check.
        if (current && current->id.toString() == shownId)
            self->m_archiveState->setPresentedError(std::nullopt);
        else
            self->archiveErrorChanged();
    });
}
