#include "ShareViewController.h"

#include "AddState.h"
#include "AlertPresenter.h"
#include "ExtensionContext.h"
#include "LinkAddView.h"
#include "LinkdingClient.h"
#include "ListState.h"
#include "MetadataService.h"
#include "Network.h"
#include "OrvelError.h"
#include "OverallAppState.h"
#include "SettingsState.h"
#include "SharedItems.h"
#include "TagState.h"
#include "UniversalClient.h"

#include <QCloseEvent>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QVBoxLayout>

namespace {

constexpr int pageSize = 100;
constexpr QSize viewSize(420, 500);

// The probes ask only web servers: anything else is not a service this tool can reach.
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

// The HTTP status of a HEAD request, none when no answer came in time.
QCoro::Task<std::optional<int>> headStatus(QNetworkRequest request, std::chrono::milliseconds deadline)
{
    try {
        const Network::Response response = co_await Network::send(request, "HEAD", {}, Network::Limits{.deadline = deadline});
        co_return response.httpStatus;
    } catch (const NetworkError &error) {
        co_return error.httpStatus();
    }
}

}

ShareViewController::ShareViewController(std::shared_ptr<OrvelKeychain> keychain, std::shared_ptr<GroupStore> store,
                                         AlertPresenter *alerts, QWidget *parent)
    : QWidget(parent)
    , m_client(std::make_shared<UniversalClient>(std::make_shared<LinkdingClient>(pageSize, keychain), keychain))
    , m_alerts(alerts ? alerts : &defaultAlertPresenter())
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

void ShareViewController::presentAddView(const std::optional<QUrl> &url, const std::optional<QString> &title,
                                         const std::optional<QString> &description)
{
    AddState *addState = m_overallAppState->addState();
    addState->setUrlString(url ? url->toString(QUrl::FullyEncoded) : QString());
    addState->setTitle(title.value_or(QString()));
    addState->setDescription(description.value_or(QString()));
    QPointer self(this);
    addState->setOnSaveComplete([self] {
        if (self)
            self->completeRequest();
    });

    m_overallAppState->tagState()->load();
    addState->checkUrl();
    checkLinkdingReachability();
    if (url && title.value_or(QString()).isEmpty() && description.value_or(QString()).isEmpty())
        fetchMetadata(url->toString(QUrl::FullyEncoded));
    else
        checkMetadataReachability();

    delete m_addView;
    m_addView = new LinkAddView(m_overallAppState, [self] {
        if (self)
            self->leave();
    });
    connect(m_addView, &LinkAddView::dismissRequested, this, &QWidget::close);
    if (!layout()) {
        auto *viewLayout = new QVBoxLayout(this);
        viewLayout->setContentsMargins(0, 0, 0, 0);
    }
    layout()->addWidget(m_addView);
}

QCoro::Task<> ShareViewController::checkLinkdingReachability()
{
    QPointer self(this);
    AddState *addState = m_overallAppState->addState();
    addState->setLinkdingReachability(ServiceReachability::checking);

    co_await m_overallAppState->settingsState()->waitUntilLoaded();
    if (!self)
        co_return;
    const QString endpoint = m_overallAppState->settingsState()->endpoint();
    const QString secret = m_overallAppState->settingsState()->secret();
    const QUrl url(endpoint + QStringLiteral("/api/tags/"));
    if (endpoint.isEmpty() || secret.isEmpty() || !isWebAddress(url)) {
        addState->setLinkdingReachability(ServiceReachability::unreachable);
        co_return;
    }

    QNetworkRequest request = Network::makeRequest(url, probeTimeout, /*carriesCredentials=*/true);
    request.setRawHeader("Authorization", "Token " + secret.toUtf8());
    bool reachable = false;
    try {
        co_await Network::send(request, "GET", {}, Network::Limits{.deadline = probeTimeout});
        reachable = true;
    } catch (const NetworkError &) {
    }
    if (!self)
        co_return;
    addState->setLinkdingReachability(reachable ? ServiceReachability::reachable : ServiceReachability::unreachable);
}

QCoro::Task<> ShareViewController::checkMetadataReachability()
{
    QPointer self(this);
    co_await m_overallAppState->settingsState()->waitUntilLoaded();
    if (!self)
        co_return;
    AddState *addState = m_overallAppState->addState();
    const QString endpoint = m_overallAppState->settingsState()->metadataEndpoint();
    const QUrl url(endpoint);
    if (endpoint.isEmpty() || !isWebAddress(url))
        co_return;
    addState->setMetadataReachability(ServiceReachability::checking);

    const std::optional<int> status = co_await headStatus(Network::makeRequest(url, probeTimeout), probeTimeout);
    if (!self)
        co_return;
    // Any answer below 500 shows the service is up, even one that refuses a bare HEAD.
    const bool reachable = status && *status < 500;
    addState->setMetadataReachability(reachable ? ServiceReachability::reachable : ServiceReachability::unreachable);
}

QCoro::Task<> ShareViewController::fetchMetadata(QString urlString)
{
    QPointer self(this);
    const QUrl url(urlString);
    if (!url.isValid() || url.isEmpty())
        co_return;
    AddState *addState = m_overallAppState->addState();
    addState->setIsLoadingMetadata(true);

    co_await m_overallAppState->settingsState()->waitUntilLoaded();
    if (!self)
        co_return;
    const QString endpoint = m_overallAppState->settingsState()->metadataEndpoint();
    MetadataService service(endpoint.isEmpty() ? std::nullopt : std::optional<QString>(endpoint));
    std::optional<WebsiteMetadata> metadata;
    try {
        metadata = co_await service.fetchWebsiteMetadata(url);
    } catch (const std::exception &) {
        // Not shown: the user types the title and description, and the row shows the service.
    }
    if (!self)
        co_return;

    if (metadata) {
        // Only what is still empty now: the user may have typed while the fetch ran.
        if (addState->title().isEmpty() && metadata->title)
            addState->setTitle(*metadata->title);
        if (addState->description().isEmpty() && metadata->description)
            addState->setDescription(*metadata->description);
        addState->setMetadataReachability(ServiceReachability::reachable);
    } else {
        addState->setMetadataReachability(ServiceReachability::unreachable);
    }
    addState->setIsLoadingMetadata(false);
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
    m_alerts->present(this, QStringLiteral("Networking Error"), QStringLiteral("Please try again."),
                      listState->loadingErrorDetail(), [self] {
        if (!self)
            return;
        self->m_showingSaveFailure = false;
        self->m_overallAppState->listState()->setShowLoadingError(false);
    });
}
