/*
 * Builds requests against the configured API base, signed with the stored Authorization header,
 * and turns each reply into a DmdataAnswer for the caller's callback. startSocket posts a compact
 * JSON body to /socket, and closeSocket sends DELETE to /socket/<id>; both pass their reply to
 * answer.
 */
#include "dmdatarest.h"
#include "tell.h"

#include <QJsonDocument>
#include <QNetworkReply>

namespace {

// Qt aborts a transfer that receives no data for this long, and the reply then finishes without an
// HTTP status.
constexpr int AnswerWithinMs = 10 * 1000;

} // namespace

DmdataRest::DmdataRest(const QUrl &api, const QByteArray &key, QObject *parent)
    : QObject(parent), m_api(api), m_authorization("Basic " + (key + ':').toBase64())
{
}

QNetworkRequest DmdataRest::request(const QString &path) const
{
    QUrl url = m_api;
    url.setPath(url.path() + path);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", m_authorization);
    request.setTransferTimeout(AnswerWithinMs);
    return request;
}

void DmdataRest::startSocket(const QJsonObject &body, const Done &done)
{
    QNetworkRequest call = request(QStringLiteral("/socket"));
    call.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    answer(m_network.post(call, QJsonDocument(body).toJson(QJsonDocument::Compact)), done);
}

void DmdataRest::closeSocket(const QString &socketId, const Done &done)
{
    answer(m_network.deleteResource(request(QStringLiteral("/socket/") + socketId)), done);
}

void DmdataRest::answer(QNetworkReply *reply, const Done &done)
{
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        // Freed once control is back in the event loop, after done has run.
        reply->deleteLater();
        Contained(QStringLiteral("dmdata"), [&] {
            DmdataAnswer answer;
            answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.Body = QJsonDocument::fromJson(reply->readAll()).object();
            // Status 0 means no HTTP answer came, so the network error text is used; otherwise the
            // body's error.message, which is empty when the body has none.
            answer.Message = answer.Status == 0 ? reply->errorString()
                                                : answer.Body.value(QLatin1String("error"))
                                                      .toObject()
                                                      .value(QLatin1String("message"))
                                                      .toString();
            done(answer);
        });
    });
}
