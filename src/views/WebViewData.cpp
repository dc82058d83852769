/*
 * Holds the page view's state and emits each change signal only when its setter receives a
 * different value. It keeps a weak pointer to the current coordinator, through which goBack and
 * goForward reach the web view, and one progress connection, disconnected when it is replaced and
 * when the model is destroyed.
 */
#include "views/WebViewData.h"

#include "views/WebView.h"

#include <QWebEngineHistory>
#include <QWebEngineView>

WebViewData::WebViewData(std::optional<QUrl> url, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
{
}

WebViewData::~WebViewData()
{
    QObject::disconnect(m_observation);
}

void WebViewData::setUrl(const std::optional<QUrl> &url)
{
    if (m_url == url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
}

void WebViewData::setProgress(qreal progress)
{
    // Compared exactly: a repeated report of the same progress emits nothing.
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void WebViewData::setCanGoBack(bool canGoBack)
{
    if (m_canGoBack == canGoBack)
        return;
    m_canGoBack = canGoBack;
    Q_EMIT canGoBackChanged();
}

void WebViewData::setCanGoForward(bool canGoForward)
{
    if (m_canGoForward == canGoForward)
        return;
    m_canGoForward = canGoForward;
    Q_EMIT canGoForwardChanged();
}

void WebViewData::setCoordinator(WebViewCoordinator *coordinator)
{
    m_coordinator = coordinator;
}

void WebViewData::setObservation(QMetaObject::Connection observation)
{
    // The old connection belongs to the previous load or web view; ending it keeps two views from
    // writing progress at once.
    QObject::disconnect(m_observation);
    m_observation = observation;
}

void WebViewData::goBack()
{
    // m_coordinator is a QPointer, so a coordinator already deleted reads null and nothing
    // happens.
    if (m_coordinator && m_coordinator->webView()->history()->canGoBack())
        m_coordinator->webView()->back();
}

void WebViewData::goForward()
{
    if (m_coordinator && m_coordinator->webView()->history()->canGoForward())
        m_coordinator->webView()->forward();
}

void WebViewData::reset()
{
    m_webViewId = QUuid::createUuid();
    // The identity signal comes before the flags are cleared; each flag then emits only if it was
    // true.
    Q_EMIT webViewIdChanged();
    setCanGoBack(false);
    setCanGoForward(false);
}
