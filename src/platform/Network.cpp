#include "Network.h"

#include "OrvelError.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>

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
                         carriesCredentials ? QNetworkRequest::SameOriginRedirectPolicy
                                            : QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QString displayText(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

namespace {
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
}

QCoro::Task<Response> send(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    if (verb == "HEAD") {
        // A custom HEAD would wait for the body that Content-Length announces.
        reply.reset(manager().head(request));
    } else if (body.isNull()) {
        reply.reset(manager().sendCustomRequest(request, verb));
    } else {
        reply.reset(manager().sendCustomRequest(request, verb, body));
    }
    co_await reply.get();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status = statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    const QString where = displayText(request.url());

    const auto transportFailure = [&] {
        QString reason = reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("the request timed out")
            : reply->errorString();
        // Qt's texts can name the whole address, user info included.
        reason.replace(request.url().toString(), where);
        return NetworkError(reply->error() == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : reply->error(),
                            std::nullopt, QStringLiteral("%1 could not be reached: %2").arg(where, reason));
    };
    if (!status)
        throw transportFailure();
    if (*status < 200 || *status > 299) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw NetworkError(reply->error(), status, reason.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(reason, where));
    }
    // A good status whose body was cut off (the connection dropped, the time-out passed mid-body)
    // is no answer: what arrived is not the whole body.
    if (reply->error() != QNetworkReply::NoError)
        throw transportFailure();

    Response response;
    response.httpStatus = *status;
    response.body = reply->readAll();
    response.url = reply->url();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return response;
}

}
