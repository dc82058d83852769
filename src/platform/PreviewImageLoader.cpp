/*
 * Fetches preview images, decodes them scaled down and keeps them in a cache weighted by pixel
 * size. request() filters out addresses already cached, in flight or failed, and starts the
 * fetch() coroutine, which reads the reply under a byte cap and a deadline. fetch() then clears
 * the in-flight mark and either caches the image and emits imageLoaded or records the failure and
 * emits imageFailed.
 */
#include "platform/PreviewImageLoader.h"

#include "platform/LinkDetector.h"
#include "platform/Network.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Cost in the cache: kilobytes of pixels.
int costOf(const QImage &image)
{
    // Cost is kilobytes with a floor of 1, against the 32 * 1024 limit: a 112x112 ARGB32 image
    // (50176 bytes) costs 49.
    return qMax(1, int(image.sizeInBytes() / 1024));
}

}

PreviewImageLoader::PreviewImageLoader(QObject *parent)
    : QObject(parent)
    , m_images(32 * 1024) // 32 MB of pixels
{
}

PreviewImageLoader::~PreviewImageLoader() = default;

std::optional<QImage> PreviewImageLoader::image(const QUrl &url) const
{
    if (const QImage *image = m_images.object(url))
        return *image;
    return std::nullopt;
}

void PreviewImageLoader::request(const QUrl &url)
{
    if (m_images.contains(url) || m_inFlight.contains(url) || m_failed.contains(url))
        return;
    if (!LinkDetector::isWebLink(url)) {
        m_failed.insert(url);
        Q_EMIT imageFailed(url);
        return;
    }
    m_inFlight.insert(url);
    fetch(url);
}

QCoro::Task<> PreviewImageLoader::fetch(QUrl url)
{
    // The loader may be destroyed while the reply is awaited; if so, no member is touched
    // afterwards.
    QPointer self(this);
    const qsizetype maxBytes = m_maxBytes;

    struct Progress {
        QByteArray body;
        bool tooLarge = false;
    };
    const auto progress = std::make_shared<Progress>();

    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        Network::manager().get(Network::makeRequest(url, m_timeout)));
    QNetworkReply *const raw = reply.get();
    // The handler keeps only a copied cap and the shared progress, never the loader.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, progress, maxBytes] {
        if (progress->tooLarge)
            return;
        progress->body += raw->readAll();
        if (progress->body.size() > maxBytes) {
            progress->tooLarge = true;
            progress->body.clear();
            raw->abort();
        }
    });
    // The transfer time-out notices only silence; this also ends an image that trickles in.
    QTimer::singleShot(m_timeout, raw, [raw] { raw->abort(); });

    co_await raw;
    if (!self)
        co_return;

    // Bytes that arrived after the last readyRead are still in the reply once it has finished.
    if (!progress->tooLarge && raw->isOpen())
        progress->body += raw->readAll();
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = raw->error() == QNetworkReply::NoError && status >= 200 && status <= 299 && !progress->tooLarge
        && progress->body.size() <= maxBytes;

    QImage image;
    if (ok) {
        QBuffer buffer(&progress->body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Guards against an image whose header claims a huge size.
        reader.setAllocationLimit(64);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > keptSide || size.height() > keptSide))
            reader.setScaledSize(size.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding));
        image = reader.read();
    }

    // Every address leaves the in-flight set here, whether it succeeded or failed.
    m_inFlight.remove(url);
    if (image.isNull()) {
        m_failed.insert(url);
        Q_EMIT imageFailed(url);
        co_return;
    }
    m_images.insert(url, new QImage(image), costOf(image));
    Q_EMIT imageLoaded(url);
}
