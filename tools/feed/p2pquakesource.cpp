/*
 * Connects to the P2PQuake WebSocket and, after each connection, asks the HTTP API for the latest
 * ten code 556 messages to catch up. Both paths end in take. It passes only code 556, drops an id
 * already in m_seen and forwards the message as compact JSON. History items carry CatchUpSeconds
 * as their age limit, while live frames carry none.
 */
#include "p2pquakesource.h"
#include "tell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

constexpr int WarningCode = 556;
constexpr int AnswerWithinMs = 10 * 1000;

} // namespace

P2PQuakeSource::P2PQuakeSource(const QUrl &url, const QUrl &api, Feeder &feeder, SourceBoard &board, int silenceSeconds,
                               QObject *parent)
    : LiveSource(QStringLiteral("p2pquake"), feeder, board, silenceSeconds, parent), m_url(url), m_api(api)
{
}

void P2PQuakeSource::prepare()
{
    open(m_url);
}

void P2PQuakeSource::opened()
{
    QUrl url = m_api;
    // Appends to the API's own path, so a path /v2 becomes /v2/history.
    url.setPath(url.path() + QStringLiteral("/history"));
    url.setQuery(QStringLiteral("codes=556&limit=10"));
    QNetworkRequest request(url);
    // An unanswered call gives up after 10 s instead of hanging.
    request.setTransferTimeout(AnswerWithinMs);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deleted later, since the reply is still emitting finished; caughtUp reads it first.
        reply->deleteLater();
        Contained(name(), [&] { caughtUp(reply); });
    });
}

void P2PQuakeSource::caughtUp(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The error text of an HTTP answer names the URL; the status says enough.
    if (reply->error() != QNetworkReply::NoError)
        return complain(QStringLiteral("history"),
                        QStringLiteral("history not read: ")
                            + (status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
    // A body that is not a JSON array gives an empty array, and nothing is taken.
    const QJsonArray history = QJsonDocument::fromJson(reply->readAll()).array();
    // Newest first: the oldest goes first, as it was issued.
    for (qsizetype i = history.size() - 1; i >= 0; --i)
        take(history.at(i).toObject(), CatchUpSeconds);
}

void P2PQuakeSource::received(const QByteArray &frame)
{
    const QJsonDocument document = QJsonDocument::fromJson(frame);
    if (!document.isObject())
        return complain(QStringLiteral("bad"), QStringLiteral("frame is no JSON object"));
    take(document.object(), std::nullopt);
}

void P2PQuakeSource::take(const QJsonObject &message, std::optional<qint64> maxAgeSeconds)
{
    // Any other code, or a missing one (toInt gives 0), is ignored.
    if (message.value(QLatin1String("code")).toInt() != WarningCode)
        return;
    const QString id = message.value(QLatin1String("id")).toString();
    // A message without an id is always forwarded, since its repeat cannot be told apart.
    if (!id.isEmpty() && m_seen.seen(id))
        return;
    forward(TelegramFormat::P2PQuake, QJsonDocument(message).toJson(QJsonDocument::Compact), maxAgeSeconds);
}

void P2PQuakeSource::ping()
{
    pingFrame();
}
