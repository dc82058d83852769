#include "views/WebView.h"

#include "platform/LinkDetector.h"
#include "views/AlertPresenter.h"
#include "views/PageRendering.h"
#include "views/WebViewData.h"

#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

namespace {

// Chromium's network error codes, as QWebEngineLoadingInfo::errorCode() reports them.
enum NetworkError : int {
    timedOut = -7,
    connectionClosed = -100,
    connectionReset = -101,
    connectionRefused = -102,
    connectionAborted = -103,
    connectionFailed = -104,
    nameNotResolved = -105,
    internetDisconnected = -106,
    addressUnreachable = -109,
    connectionTimedOut = -118,
    nameResolutionFailed = -137,
};

// The engine's own texts are its internal codes ("net::ERR_CONNECTION_REFUSED"); the common ones
// get a sentence, the code stays in brackets for whoever needs to look it up.
QString describe(const QWebEngineLoadingInfo &info)
{
    QString sentence;
    switch (info.errorCode()) {
    case timedOut:
        sentence = QObject::tr("The request timed out.");
        break;
    case connectionClosed:
    case connectionReset:
    case connectionAborted:
        sentence = QObject::tr("The network connection was lost.");
        break;
    case connectionRefused:
    case connectionFailed:
    case addressUnreachable:
    case connectionTimedOut:
        sentence = QObject::tr("Could not connect to the server.");
        break;
    case nameNotResolved:
    case nameResolutionFailed:
        sentence = QObject::tr("A server with the specified hostname could not be found.");
        break;
    case internetDisconnected:
        sentence = QObject::tr("The Internet connection appears to be offline.");
        break;
    default:
        if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain)
            sentence = QObject::tr("The certificate for this server is invalid.");
        break;
    }
    const QString code = info.errorString();
    if (sentence.isEmpty())
        return code.isEmpty() ? QObject::tr("The page could not be loaded.") : code;
    return code.isEmpty() ? sentence : QStringLiteral("%1 (%2)").arg(sentence, code);
}

}

WebViewCoordinator::WebViewCoordinator(WebViewData *data, AlertPresenter &alerts, QWidget *viewParent)
    : QObject(viewParent)
    , m_data(data)
    , m_alerts(alerts)
    , m_webView(new QWebEngineView(viewParent))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // The time-out guards the wait for the page, not for every image on it: once the page has
        // arrived (it has its own history entry) a slow sub-resource is no failure.
        const QWebEngineHistory *history = m_webView->history();
        if (history->count() != m_historyAtLoad.count || history->currentItem().url() != m_historyAtLoad.current)
            return;
        // The engine reports the end of the stopped load later, maybe as a failure it was already
        // delivering: that report is this load's end and raises no second alert.
        m_endReported = true;
        m_webView->page()->triggerAction(QWebEnginePage::Stop);
        showFailure(loadingErrorTitle(), tr("The request timed out."));
    });
    QWebEnginePage *page = m_webView->page();
    connect(page, &QWebEnginePage::loadingChanged, this, &WebViewCoordinator::handleLoading);
    // A move within the page changes history without a load of its own.
    connect(page, &QWebEnginePage::urlChanged, this, &WebViewCoordinator::updateNavigationStateLater);
    QTimer::singleShot(0, this, &WebViewCoordinator::updateNavigationState);
}

WebViewCoordinator::~WebViewCoordinator()
{
    delete m_webView.data();
}

QString WebViewCoordinator::loadingErrorTitle()
{
    return tr("Loading Error");
}

QString WebViewCoordinator::navigationErrorTitle()
{
    return tr("Navigation Error");
}

void WebViewCoordinator::retire()
{
    m_retired = true;
    m_timeout.stop();
    if (m_webView) {
        m_webView->page()->disconnect(this);
        m_webView->page()->triggerAction(QWebEnginePage::Stop);
        m_webView->hide();
    }
}

void WebViewCoordinator::update()
{
    if (m_retired || !m_data || !m_webView)
        return;
    m_data->setCoordinator(this);
    const std::optional<QUrl> url = m_data->url();
    if (m_loadedUrl == url)
        return;

    // Empties the old page at once, before the new one starts to arrive.
    m_webView->page()->runJavaScript(QStringLiteral("document.body.remove()"));

    QPointer<WebViewData> data = m_data;
    m_data->setObservation(connect(m_webView->page(), &QWebEnginePage::loadProgress, data, [data](int percent) {
        if (data)
            data->setProgress(percent / 100.0);
    }));
    m_loadedUrl = url;
    if (!url)
        return;
    const QUrl address = *url;
    QTimer::singleShot(0, this, [this, address] { load(address); });
}

void WebViewCoordinator::load(const QUrl &url)
{
    if (m_retired || !m_webView)
        return;
    if (!LinkDetector::isWebLink(url)) {
        showFailure(loadingErrorTitle(), tr("Only web addresses starting with http or https can be shown here."));
        return;
    }
    m_historyAtLoad = { m_webView->history()->count(), m_webView->history()->currentItem().url() };
    m_endReported = false;
    m_timeout.start(m_loadTimeout);
    m_webView->load(QWebEngineHttpRequest(url));
}

void WebViewCoordinator::handleLoading(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        updateNavigationStateLater();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_endReported = false;
        // Stopped: cancelled, mostly because another load replaced it. Nothing to tell the user.
        m_timeout.stop();
        updateNavigationStateLater();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_timeout.stop();
        // The time-out has told the user about this load already.
        if (std::exchange(m_endReported, false)) {
            updateNavigationStateLater();
            return;
        }
        // An answer with an error status still shows the server's own page.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            updateNavigationStateLater();
            return;
        }
        // The engine shows its error page in place of a page that never arrived.
        showFailure(info.isErrorPage() ? loadingErrorTitle() : navigationErrorTitle(), describe(info));
        return;
    }
}

void WebViewCoordinator::showFailure(const QString &title, const QString &description)
{
    QPointer<WebViewCoordinator> self(this);
    QWidget *window = m_webView ? m_webView->window() : nullptr;
    // One source for every page of the window: stepping through rows offline gives one alert, the
    // newest.
    m_alerts.present(window, QStringLiteral("page"), title, description, QString(), [self] {
        if (self)
            self->updateNavigationStateLater();
    });
}

void WebViewCoordinator::updateNavigationStateLater()
{
    // Two turns: the engine updates its history after it has reported the navigation.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &WebViewCoordinator::updateNavigationState); });
}

void WebViewCoordinator::updateNavigationState()
{
    if (m_retired || !m_data || !m_webView)
        return;
    m_data->setCanGoBack(m_webView->history()->canGoBack());
    m_data->setCanGoForward(m_webView->history()->canGoForward());
}

WebView::WebView(WebViewData *webViewData, AlertPresenter *alerts, QWidget *parent)
    : QWidget(parent)
    , m_data(webViewData)
    , m_alerts(alerts ? *alerts : defaultAlertPresenter())
{
    preparePageRendering();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
    connect(webViewData, &WebViewData::urlChanged, this, &WebView::scheduleUpdate);
    connect(webViewData, &WebViewData::webViewIdChanged, this, &WebView::scheduleUpdate);
    scheduleUpdate();
}

WebView::~WebView() = default;

void WebView::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, &WebView::updateNow);
}

void WebView::updateNow()
{
    m_updateScheduled = false;
    if (!m_data)
        return;
    if (m_data->webViewId() != m_builtId)
        rebuild();
    m_coordinator->update();
}

void WebView::rebuild()
{
    if (m_coordinator) {
        // Not deleted at once: this may run while the engine is still delivering its signals.
        m_coordinator->retire();
        m_coordinator->deleteLater();
    }
    m_builtId = m_data->webViewId();
    m_coordinator = new WebViewCoordinator(m_data, m_alerts, this);
    m_coordinator->setLoadTimeout(m_loadTimeout);
    layout()->addWidget(m_coordinator->webView());
    m_data->setCoordinator(m_coordinator);
}
