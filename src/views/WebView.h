#pragma once

#include "views/WebViewData.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebEngineView>
#include <QWidget>

#include <chrono>
#include <optional>

class AlertPresenter;
class QWebEngineLoadingInfo;

// Owns the one web engine view of one WebView identity, remembers the address last handed to it,
// copies its back and forward abilities into the model and reports failed loads in an alert.
class WebViewCoordinator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebViewCoordinator)

public:
    // The web view is made a child of viewParent; the coordinator deletes it when it goes.
    WebViewCoordinator(WebViewData *data, AlertPresenter &alerts, QWidget *viewParent);
    ~WebViewCoordinator() override;

    QWebEngineView *webView() const { return m_webView; }
    WebViewData *data() const { return m_data; }

    // The address last handed to the web view for loading; absent at first.
    std::optional<QUrl> loadedUrl() const { return m_loadedUrl; }

    // Runs the loading rule for the model's current address (see WebView).
    void update();

    void updateNavigationState();

    // Leaves the screen for good: stops its load and does none of its deferred work any more.
    void retire();

    // How long a page may take to start arriving before the load is stopped and reported.
    static constexpr std::chrono::seconds defaultLoadTimeout { 60 };
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_loadTimeout = timeout; }

    // The alert titles.
    static QString loadingErrorTitle();
    static QString navigationErrorTitle();

private:
    void load(const QUrl &url);
    void handleLoading(const QWebEngineLoadingInfo &info);
    void showFailure(const QString &title, const QString &description);
    void updateNavigationStateLater();

    QPointer<WebViewData> m_data;
    AlertPresenter &m_alerts;
    QPointer<QWebEngineView> m_webView;
    std::optional<QUrl> m_loadedUrl;
    bool m_retired = false;
    struct HistoryMark {
        int count = 0;
        QUrl current;
    };
    HistoryMark m_historyAtLoad; // when the last load started
    std::chrono::milliseconds m_loadTimeout = defaultLoadTimeout;
    QTimer m_timeout;
    // The time-out has raised the current load's alert: the end the engine reports for that load
    // raises none.
    bool m_endReported = false;
};

// The live page of a bookmark. Shows the model's address in a web engine view and follows the
// model: a new address is loaded once, on a later turn; a new webViewId replaces the web engine
// view (and its coordinator) with a fresh one. Only http and https addresses are loaded.
class WebView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebView)

public:
    // alerts may be null: failures are then shown in message boxes.
    explicit WebView(WebViewData *data, AlertPresenter *alerts = nullptr, QWidget *parent = nullptr);
    ~WebView() override;

    WebViewCoordinator *coordinator() const { return m_coordinator; }

    // Applies to the coordinators built from now on.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_loadTimeout = timeout; }

private:
    // Coalesces the model's changes into one pass on a later turn, the way a view tree redraws.
    void scheduleUpdate();
    void updateNow();
    void rebuild();

    QPointer<WebViewData> m_data;
    AlertPresenter &m_alerts;
    QPointer<WebViewCoordinator> m_coordinator;
    QUuid m_builtId;
    bool m_updateScheduled = false;
    std::chrono::milliseconds m_loadTimeout = WebViewCoordinator::defaultLoadTimeout;
};
