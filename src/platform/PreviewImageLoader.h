#pragma once

#include <QCache>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <optional>

// Fetches the preview images of bookmark rows when the rows come on screen, and keeps them for the
// next paint. Only http and https addresses are fetched, each within a time-out and a size cap; an
// address that failed is not asked again, so its row keeps the placeholder. GUI thread only.
class PreviewImageLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewImageLoader)

public:
    // An image is read only up to this size; a larger one counts as failed.
    static constexpr qsizetype defaultMaxBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds defaultTimeout { 30 };
    // Images are kept at this side length at most (two device pixels per point of the 56-point
    // frame), so the cache stays small whatever the server sends.
    static constexpr int keptSide = 112;

    explicit PreviewImageLoader(QObject *parent = nullptr);
    ~PreviewImageLoader() override;

    void setMaxBytes(qsizetype maxBytes) { m_maxBytes = maxBytes; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The image when it has arrived; none while it loads, when it failed, or before request().
    std::optional<QImage> image(const QUrl &url) const;
    bool hasFailed(const QUrl &url) const { return m_failed.contains(url); }

    // Starts fetching unless the image is here, on its way, or failed before.
    void request(const QUrl &url);

Q_SIGNALS:
    void imageLoaded(const QUrl &url);
    void imageFailed(const QUrl &url);

private:
    QCoro::Task<> fetch(QUrl url);

    QCache<QUrl, QImage> m_images;
    QSet<QUrl> m_inFlight;
    QSet<QUrl> m_failed;
    qsizetype m_maxBytes = defaultMaxBytes;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};
