#include "DataWebView.h"

#include "GroupFolder.h"
#include "Spinner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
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

// Lets the page read local files only inside one folder: the stored copy's own, which holds its
// images. Every other kind of request passes.
class FolderReadAccess final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setFolder(const QString &canonicalFolder) { m_folder = canonicalFolder; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.isLocalFile() && fileInside(url, m_folder).isEmpty())
            info.block(true);
    }

private:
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

DataWebViewCoordinator::DataWebViewCoordinator(QWebEngineView *webView, std::function<void()> onLoadEnded,
                                               QObject *parent)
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
    m_webView = new QWebEngineView(this);
    auto *page = new QWebEnginePage(m_webView);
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

    m_veil = new Veil(this);
    m_spinner = new Spinner(spinnerDiameter, m_veil);
    m_veil->raise();

    new DataWebViewCoordinator(m_webView, [this] { setLoading(false); }, this);
    scheduleLoad();
}

DataWebView::~DataWebView() = default;

QString DataWebView::archivesFolder()
{
    return GroupFolder::archivesPath();
}

void DataWebView::setArchiveLink(const ArchiveLink &archiveLink)
{
    if (m_archiveLink == archiveLink)
        return;
    m_archiveLink = archiveLink;
    scheduleLoad();
}

void DataWebView::scheduleLoad()
{
    QTimer::singleShot(0, this, &DataWebView::loadCopy);
}

void DataWebView::loadCopy()
{
    const QString folder = QFileInfo(archivesFolder()).canonicalFilePath();
    const QString path = fileInside(m_archiveLink.dataURL, folder);
    if (path.isEmpty()) {
        setLoading(false);
        return;
    }
    if (!m_archiveLink.content) {
        // A record without its HTML text: its file is shown when it can be read at all.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            setLoading(false);
            return;
        }
    }
    static_cast<FolderReadAccess *>(m_readAccess)->setFolder(QFileInfo(path).absolutePath());
    m_webView->load(QUrl::fromLocalFile(path));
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
