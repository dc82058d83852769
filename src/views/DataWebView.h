#pragma once

#include "model/ArchiveLink.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QWebEngineLoadingInfo;
class QWebEngineUrlRequestInterceptor;
class QWebEngineView;
class Spinner;

// Clears the view's loading flag when a load of the stored copy ends, however it ended. Failures
// are neither reported nor retried.
class DataWebViewCoordinator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataWebViewCoordinator)

public:
    DataWebViewCoordinator(QWebEngineView *webView, std::function<void()> onLoadEnded, QObject *parent);

private:
    void handleLoading(const QWebEngineLoadingInfo &info);

    std::function<void()> m_onLoadEnded;
};

// One stored offline copy in a web engine view, under a veil with a spinner until the first load
// has ended.
//
// The copy's HTML came from outside and is stored as it came: it runs without JavaScript, and its
// file is looked for in the "Archives" folder by its name (as the folder may have moved since the
// copy was stored) and opened only when it lies inside that folder, links resolved
// (ArchiveService::documentFile(), the rule by which a pass counts a copy present). A copy that
// cannot be opened (its file gone or unreadable) says so in place of the page. Files are readable
// from the copy's own folder only; images that stayed at their remote address still load, nothing
// else remote does. The view stays on the copy: a link the user follows opens in the default
// browser (web addresses only), and navigations the page starts by itself are refused.
class DataWebView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataWebView)

public:
    explicit DataWebView(const ArchiveLink &archiveLink, QWidget *parent = nullptr);
    ~DataWebView() override;

    ArchiveLink archiveLink() const { return m_archiveLink; }
    // Loads the new copy on a later turn; the veil does not come back. A copy is loaded once, when
    // it comes: loading it again on a redraw, or for a newer record of it with the same document,
    // would throw away the reader's scroll position.
    void setArchiveLink(const ArchiveLink &archiveLink);

    // True from creation until the first load ends or the copy turns out not to be loadable.
    bool isLoading() const { return m_isLoading; }

    // What the view says in place of a copy that cannot be opened; empty while it shows the copy.
    QString unavailableText() const;

    QWebEngineView *webView() const { return m_webView; }

    // The folder a copy's file must lie in: the group folder's "Archives".
    static QString archivesFolder();

Q_SIGNALS:
    void isLoadingChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleLoad();
    void loadCopy();
    void setLoading(bool isLoading);
    // Shows the notice in place of the page (empty: the page).
    void setUnavailable(const QString &reason);

    ArchiveLink m_archiveLink;
    bool m_isLoading = true;
    QWebEngineView *m_webView = nullptr;
    QLabel *m_unavailable = nullptr;
    QWebEngineUrlRequestInterceptor *m_readAccess = nullptr; // a FolderReadAccess, owned by the page
    QWidget *m_veil = nullptr;
    Spinner *m_spinner = nullptr;
};
