#include "share/ShareViewController.h"

#include "appstate/AddState.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "list/ListState.h"
#include "share/ExtensionContext.h"
#include "share/SharedItems.h"
#include "tag/TagState.h"
#include "views/AlertPresenter.h"
#include "views/FormWindowFit.h"
#include "views/LinkAddView.h"
#include "views/ListFailureText.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {

constexpr int pageSize = 100;
// Until the form is there.
constexpr QSize viewSize(420, 500);

}

ShareViewController::ShareViewController(
    std::shared_ptr<OrvelKeychain> keychain, std::shared_ptr<GroupStore> store, AlertPresenter *alerts, QWidget *parent)
    : QWidget(parent)
    , m_client(std::make_shared<UniversalClient>(std::make_shared<LinkdingClient>(pageSize, keychain), keychain))
    , m_alerts(alerts ? alerts : &defaultAlertPresenter())
    , m_fit(new FormWindowFit(this))
{
    m_overallAppState = new OverallAppState(m_client, std::move(store), std::move(keychain), nullptr, this);
    connect(m_overallAppState->listState(), &ListState::showLoadingErrorChanged, this,
        &ShareViewController::showSaveFailureIfNeeded);
}

ShareViewController::~ShareViewController() = default;

void ShareViewController::setExtensionContext(ExtensionContext *context)
{
    m_extensionContext = context;
}

void ShareViewController::loadView()
{
    resize(viewSize);
    // Nothing of the program's own is on screen to open over.
    FormWindowFit::centre(this, nullptr);
    if (!m_extensionContext)
        return;
    readSharedItems();
}

QCoro::Task<> ShareViewController::readSharedItems()
{
    QPointer self(this);
    const SharedItems shared = co_await processInputItems(m_extensionContext->inputItems());
    if (!self)
        co_return;
    presentAddView(shared.url, shared.title, shared.description);
}

void ShareViewController::presentAddView(
    const std::optional<QString> &url, const std::optional<QString> &title, const std::optional<QString> &description)
{
    AddState *addState = m_overallAppState->addState();
    addState->setUrlString(url.value_or(QString()));
    addState->setTitle(title.value_or(QString()));
    addState->setDescription(description.value_or(QString()));
    QPointer self(this);
    addState->setOnSaveComplete([self] {
        if (self)
            self->finishSave();
    });

    m_overallAppState->tagState()->load();
    addState->prefillAndProbe();

    delete m_addView;
    m_addView = new LinkAddView(m_overallAppState, [self] {
        if (self)
            self->leave();
    });
    connect(m_addView, &LinkAddView::dismissRequested, this, [this] {
        // The alert of a failed copy closes the window once it is dismissed.
        if (!m_showingCopyFailure)
            close();
    });
    if (!layout()) {
        auto *viewLayout = new QVBoxLayout(this);
        viewLayout->setContentsMargins(0, 0, 0, 0);
    }
    layout()->addWidget(m_addView);
    m_fit->setForm(m_addView);
    // The form comes moments after the window: centred again at its own size.
    FormWindowFit::resizeToFit(this, m_addView->naturalSize());
    FormWindowFit::centre(this, nullptr);
}

void ShareViewController::completeRequest()
{
    if (m_extensionContext)
        m_extensionContext->completeRequest();
}

void ShareViewController::cancelRequest()
{
    if (m_extensionContext)
        m_extensionContext->cancelRequest();
}

void ShareViewController::leave()
{
    // Cancelling now could tell the calling program that nothing was saved while the bookmark is
    // being created; the save completes the request when it succeeds, and shows its failure else.
    if (m_overallAppState->addState()->isSaving())
        return;
    cancelRequest();
}

void ShareViewController::closeEvent(QCloseEvent *event)
{
    if (m_extensionContext && m_extensionContext->outcome() == ExtensionContext::Outcome::pending) {
        if (m_overallAppState->addState()->isSaving()) {
            event->ignore();
            return;
        }
        // Only the copy failed: the bookmark is saved.
        if (m_showingCopyFailure)
            completeRequest();
        else
            cancelRequest();
    }
    event->accept();
}

void ShareViewController::showSaveFailureIfNeeded()
{
    ListState *listState = m_overallAppState->listState();
    if (!listState->showLoadingError() || m_showingSaveFailure)
        return;
    m_showingSaveFailure = true;
    QPointer self(this);
    const ListFailureText text = ListFailureText::of(*listState);
    m_alerts->present(this, QStringLiteral("list"), text.title, text.message, listState->loadingErrorDetail(), [self] {
        if (!self)
            return;
        self->m_showingSaveFailure = false;
        self->m_overallAppState->listState()->setShowLoadingError(false);
    });
}

void ShareViewController::finishSave()
{
    ArchiveState *archive = m_overallAppState->archiveState();
    // The save's copy, when one was asked for, has ended: a failed one left its error, a stored one
    // cleared it. Ending the request now would close the window without a word, and the user
    // would believe the page is stored for offline reading.
    const std::optional<ArchiveState::ArchiveError> error = archive->presentedError();
    if (!error) {
        completeRequest();
        return;
    }
    m_showingCopyFailure = true;
    QPointer self(this);
    m_alerts->present(this, QStringLiteral("download"), error->title,
        reasonThenSentence(error->message, tr("The bookmark is saved, without an offline copy.")), QString(), [self] {
            if (!self)
                return;
            self->m_overallAppState->archiveState()->setPresentedError(std::nullopt);
            self->completeRequest();
            self->m_showingCopyFailure = false;
            self->close();
        });
}
