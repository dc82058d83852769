#include "views/DataWebView.h"

#include "archive/ArchiveService.h"
#include "platform/GroupFolder.h"
#include "platform/LinkDetector.h"
#include "views/PageRendering.h"
#include "views/Spinner.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// The default spinner is 32 pixels; the veil's is half as large again.
constexpr int spinnerDiameter = 48;
constexpr qreal veilOpacity = 0.8;

// The canonical path of a local file inside folder (itself canonical), or empty when the address is
// no local file, the file does not exist, or it lies elsewhere (links resolved).
QString fileInside(const QUrl &url, const QString &folder)
{
    if (!url.isLocalFile() || folder.isEmpty())
        return {};
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (path.isEmpty() || !path.startsWith(folder + QLatin1Char('/')))
        return {};
    return path;
}

// Addresses that name no file and nothing remote: the page's own inline content.
bool isInline(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("data") || scheme == QLatin1String("about") || scheme == QLatin1String("blob");
}

// What a stored copy may load: local files only inside one folder (the copy's own, which holds its
// images), its inline content, and remote images (those whose download failed kept their remote
// address). Nothing else remote: stylesheets, frames, objects, fonts, media and the like would
// fetch the page's live parts and tell its author that it was read.
class FolderReadAccess final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setFolder(const QString &canonicalFolder) { m_folder = canonicalFolder; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.isLocalFile()) {
            info.block(fileInside(url, m_folder).isEmpty());
            return;
        }
        if (isInline(url))
            return;
        info.block(!LinkDetector::isWebLink(url) || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeImage);
    }

private:
    QString m_folder;
};

// Opens a web address outside, in the default browser; nothing else.
void openOutside(const QUrl &url)
{
    if (LinkDetector::isWebLink(url))
        QDesktopServices::openUrl(url);
}

// A page that a link with a target asks for: it shows nothing, hands the address to the default
// browser and goes away.
class OutsidePage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        openOutside(url);
        deleteLater();
        return false;
    }
};

// The stored copy's page: it stays on the copy. A link the user follows opens in the default
// browser; a navigation the page starts by itself (a refresh, a frame's address) does not happen,
// and opens nothing either, since that would fetch the remote page all the same.
class StoredCopyWebPage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

    void setCopy(const QUrl &copy, const QString &canonicalFolder)
    {
        m_copy = copy;
        m_folder = canonicalFolder;
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame ? url.adjusted(QUrl::RemoveFragment) == m_copy : !fileInside(url, m_folder).isEmpty())
            return true;
        if (!isMainFrame && isInline(url))
            return true;
        if (type == NavigationTypeLinkClicked)
            openOutside(url);
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return new OutsidePage(this); }

private:
    QUrl m_copy;
    QString m_folder;
};

class Veil final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The inverse of the text colour: white over a light page, black in a dark theme.
        QColor color = palette().color(QPalette::Window);
        color.setAlphaF(veilOpacity);
        painter.fillRect(rect(), color);
    }
};

}

DataWebViewCoordinator::DataWebViewCoordinator(
    QWebEngineView *webView, std::function<void()> onLoadEnded, QObject *parent)
    : QObject(parent)
    , m_onLoadEnded(std::move(onLoadEnded))
{
    connect(webView->page(), &QWebEnginePage::loadingChanged, this, &DataWebViewCoordinator::handleLoading);
}

void DataWebViewCoordinator::handleLoading(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_onLoadEnded)
            m_onLoadEnded();
    });
}

DataWebView::DataWebView(const ArchiveLink &archiveLink, QWidget *parent)
    : QWidget(parent)
    , m_archiveLink(archiveLink)
{
    preparePageRendering();
    m_webView = new QWebEngineView(this);
    auto *page = new StoredCopyWebPage(m_webView);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // Images whose download failed kept their remote address.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_readAccess = new FolderReadAccess(page);
    page->setUrlRequestInterceptor(m_readAccess);
    m_webView->setPage(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    m_unavailable = new QLabel(this);
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_unavailable->setWordWrap(true);
    m_unavailable->setContentsMargins(24, 24, 24, 24);
    m_unavailable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_unavailable->hide();
    layout->addWidget(m_unavailable);

    m_veil = new Veil(this);
    m_spinner = new Spinner(spinnerDiameter, m_veil);
    m_veil->raise();

    new DataWebViewCoordinator(
        m_webView, [this] { setLoading(false); }, this);
    scheduleLoad();
}

DataWebView::~DataWebView() = default;

QString DataWebView::archivesFolder()
{
    return GroupFolder::archivesPath();
}

void DataWebView::setArchiveLink(const ArchiveLink &archiveLink)
{
    // A newer record of the same document (another title, say) is not loaded again: that would
    // throw away the reader's scroll position.
    const bool sameDocument = m_archiveLink.id == archiveLink.id && m_archiveLink.dataURL == archiveLink.dataURL
        && m_archiveLink.content == archiveLink.content;
    m_archiveLink = archiveLink;
    if (!sameDocument)
        scheduleLoad();
}

void DataWebView::scheduleLoad()
{
    QTimer::singleShot(0, this, &DataWebView::loadCopy);
}

void DataWebView::loadCopy()
{
    // The rule by which a pass counts the copy present, so that a copy the viewer refuses is
    // downloaded again.
    const std::optional<QString> document = ArchiveService::documentFile(m_archiveLink, archivesFolder());
    // Not loaded, the view would go on showing the copy it showed before.
    if (!document) {
        setUnavailable(tr("Its file is gone."));
        return;
    }
    const QString &path = *document;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setUnavailable(tr("Its file cannot be read: %1.").arg(file.errorString()));
        return;
    }
    file.close();
    setUnavailable(QString());
    const QString folderOfCopy = QFileInfo(path).absolutePath();
    static_cast<FolderReadAccess *>(m_readAccess)->setFolder(folderOfCopy);
    static_cast<StoredCopyWebPage *>(m_webView->page())->setCopy(QUrl::fromLocalFile(path), folderOfCopy);
    m_webView->load(QUrl::fromLocalFile(path));
}

QString DataWebView::unavailableText() const
{
    return m_unavailable->isHidden() ? QString() : m_unavailable->text();
}

void DataWebView::setUnavailable(const QString &reason)
{
    if (!reason.isEmpty()) {
        m_webView->stop();
        m_unavailable->setText(tr("This offline copy cannot be opened.") + u'\n' + reason);
        setLoading(false);
    }
    m_unavailable->setVisible(!reason.isEmpty());
    m_webView->setVisible(reason.isEmpty());
}

void DataWebView::setLoading(bool isLoading)
{
    if (m_isLoading == isLoading)
        return;
    m_isLoading = isLoading;
    m_veil->setVisible(isLoading);
    Q_EMIT isLoadingChanged();
}

void DataWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_veil->setGeometry(rect());
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}
