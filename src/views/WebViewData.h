#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <optional>

class WebViewCoordinator;

// The model of the live page view: which address it is to show, how far the current load has
// come, whether it can go back or forward, and the identity of the web view. A new identity
// (reset()) makes the WebView throw its web engine view away and build a fresh one, so history
// never carries over from one bookmark to the next.
class WebViewData final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebViewData)

public:
    explicit WebViewData(std::optional<QUrl> url = std::nullopt, QObject *parent = nullptr);
    ~WebViewData() override;

    // Absent: nothing to load.
    std::optional<QUrl> url() const { return m_url; }
    void setUrl(const std::optional<QUrl> &url);

    // 0.0 to 1.0. Not reset between loads: it stays at 1.0 until the next load reports.
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);

    bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool canGoBack);
    bool canGoForward() const { return m_canGoForward; }
    void setCanGoForward(bool canGoForward);

    QUuid webViewId() const { return m_webViewId; }

    // The coordinator of the web view on screen; weak, so the model never keeps a discarded view.
    WebViewCoordinator *coordinator() const { return m_coordinator; }
    void setCoordinator(WebViewCoordinator *coordinator);

    // The progress observation of the web view that last started loading a new address; replacing
    // it ends the old one.
    void setObservation(QMetaObject::Connection observation);

    // Act on the attached web view when it can move that way; otherwise nothing.
    void goBack();
    void goForward();

    // A fresh identity; canGoBack and canGoForward read false at once.
    void reset();

Q_SIGNALS:
    void urlChanged();
    void progressChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void webViewIdChanged();

private:
    std::optional<QUrl> m_url;
    qreal m_progress = 0;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    QUuid m_webViewId = QUuid::createUuid();
    QMetaObject::Connection m_observation;
    QPointer<WebViewCoordinator> m_coordinator;
};
