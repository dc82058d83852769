#include "platform/Network.h"

#include "model/OrvelError.h"
#include "platform/Logging.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace Network {

QNetworkAccessManager &manager()
{
    static QNetworkAccessManager *instance = [] {
        auto *nam = new QNetworkAccessManager;
        nam->setAutoDeleteReplies(false);
        return nam;
    }();
    return *instance;
}

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout, bool carriesCredentials)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        carriesCredentials ? QNetworkRequest::SameOriginRedirectPolicy : QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

namespace {
std::optional<std::chrono::milliseconds> longestDeadline;
}

void setLongestDeadline(std::optional<std::chrono::milliseconds> longest)
{
    longestDeadline = longest;
}

std::chrono::milliseconds effectiveDeadline(std::chrono::milliseconds wanted)
{
    return longestDeadline ? std::min(wanted, *longestDeadline) : wanted;
}

QString displayText(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

namespace {
// An error answer's body is read up to this size; the reason a server gives is far shorter.
constexpr qint64 errorBodyLimit = 64 * 1024;

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// A size in the unit a reader takes in at a glance.
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    return QStringLiteral("%1 KB").arg(qMax<qint64>(1, bytes / 1024));
}

QString durationText(std::chrono::milliseconds duration)
{
    if (duration >= std::chrono::seconds(1))
        return QStringLiteral("%1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return QStringLiteral("%1 ms").arg(duration.count());
}

// One line per exchange. Only the method, the shown address, the status or the kind of failure
// and the time: never a header (the token), the query, or either body.
void logExchange(const QByteArray &verb, const QUrl &url, const QNetworkReply &reply, std::optional<int> status,
    bool tooLarge, bool tooLong, qint64 elapsedMs)
{
    if (!lcNetwork().isDebugEnabled() && !lcNetwork().isInfoEnabled())
        return;
    const auto errorName = [&reply] {
        return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error()));
    };
    QString outcome;
    if (tooLong)
        outcome = QStringLiteral("given up: past its deadline");
    else if (tooLarge && (!status || (*status >= 200 && *status <= 299)))
        outcome = QStringLiteral("given up: answer larger than allowed");
    else if (!status)
        outcome = QStringLiteral("no answer: %1").arg(errorName());
    else if (*status >= 200 && *status <= 299 && reply.error() != QNetworkReply::NoError)
        outcome = QStringLiteral("%1, body cut off: %2").arg(*status).arg(errorName());
    else
        outcome = QString::number(*status);
    const bool succeeded = status && *status >= 200 && *status <= 299 && !tooLong && !tooLarge
        && reply.error() == QNetworkReply::NoError;
    const QString line
        = QStringLiteral("%1 %2 %3 (%4 ms)").arg(QString::fromLatin1(verb), displayText(url), outcome).arg(elapsedMs);
    if (succeeded)
        qCDebug(lcNetwork).noquote() << line;
    else
        qCInfo(lcNetwork).noquote() << line;
}
}

QCoro::Task<Response> send(QNetworkRequest request, QByteArray verb, QByteArray body, Limits limits)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    if (verb == "HEAD") {
        // A custom HEAD would wait for the body that Content-Length announces.
        reply.reset(manager().head(request));
    } else if (body.isNull()) {
        reply.reset(manager().sendCustomRequest(request, verb));
    } else {
        reply.reset(manager().sendCustomRequest(request, verb, body));
    }

    // Shared with the reply's handlers, which may outlive this frame until the reply is deleted.
    struct Received {
        QByteArray body;
        bool tooLarge = false;
        bool tooLong = false;
    };
    const auto received = std::make_shared<Received>();
    QNetworkReply *const watched = reply.get();
    const qint64 cap = limits.maxBodyBytes;
    // A HEAD answer announces the length of a body it does not send.
    if (verb != "HEAD") {
        QObject::connect(watched, &QNetworkReply::metaDataChanged, watched, [watched, received, cap] {
            const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
            if (!received->tooLarge && length.isValid() && length.toLongLong() > cap) {
                received->tooLarge = true;
                watched->abort();
            }
        });
    }
    // Reads what has arrived, up to one byte past the cap (read() would reserve all it may take).
    const auto readArrived = [watched, received, cap] {
        return watched->read(std::min(watched->bytesAvailable(), cap + 1 - received->body.size()));
    };
    QObject::connect(watched, &QNetworkReply::readyRead, watched, [watched, received, cap, readArrived] {
        if (received->tooLarge)
            return;
        received->body += readArrived();
        if (received->body.size() > cap) {
            received->tooLarge = true;
            received->body.clear();
            watched->abort();
        }
    });
    const std::chrono::milliseconds deadline = effectiveDeadline(limits.deadline);
    // A timer of the reply's own: a single-shot timer would outlive the reply until the deadline,
    // and with it what its handler holds, the body received.
    auto *deadlineTimer = new QTimer(watched);
    deadlineTimer->setSingleShot(true);
    QObject::connect(deadlineTimer, &QTimer::timeout, watched, [watched, received] {
        received->tooLong = true;
        watched->abort();
    });
    deadlineTimer->start(deadline);

    co_await watched;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status
        = statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    const QString where = displayText(request.url());
    logExchange(verb, request.url(), *reply, status, received->tooLarge, received->tooLong, clock.elapsed());

    const auto transportFailure = [&] {
        QString reason = reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("the request timed out")
            : reply->errorString();
        // Qt's texts can name the whole address, user info included.
        reason.replace(request.url().toString(), where);
        return NetworkError(
            reply->error() == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : reply->error(),
            std::nullopt, QStringLiteral("%1 could not be reached: %2").arg(where, reason));
    };
    if (received->tooLong) {
        throw NetworkError(QNetworkReply::TimeoutError, std::nullopt,
            QStringLiteral("%1 could not be read: the answer took longer than %2").arg(where, durationText(deadline)));
    }
    if (received->tooLarge && (!status || (*status >= 200 && *status <= 299))) {
        throw NetworkError(QNetworkReply::UnknownContentError, std::nullopt,
            QStringLiteral("%1 could not be read: the answer was larger than %2").arg(where, sizeText(cap)));
    }
    if (!status)
        throw transportFailure();
    if (*status < 200 || *status > 299) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // An error answer's body is kept (its start): it often says what went wrong.
        QByteArray errorBody = received->body + readArrived();
        errorBody.truncate(errorBodyLimit);
        throw NetworkError(
            reply->error(), status, reason.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(reason, where), errorBody);
    }
    // A good status whose body was cut off (the connection dropped, the time-out passed mid-body)
    // is no answer: what arrived is not the whole body.
    if (reply->error() != QNetworkReply::NoError)
        throw transportFailure();

    Response response;
    response.httpStatus = *status;
    response.body = received->body + readArrived();
    if (response.body.size() > cap) {
        throw NetworkError(QNetworkReply::UnknownContentError, std::nullopt,
            QStringLiteral("%1 could not be read: the answer was larger than %2").arg(where, sizeText(cap)));
    }
    response.url = reply->url();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return response;
}

}
