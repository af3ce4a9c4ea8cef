/*
 * Wolfx source: opens its URL and sends query_jmaeew after each connection. It drops heartbeats
 * and pongs and forwards every other frame as a Wolfx telegram.
 */
#include "wolfxsource.h"

#include <QJsonDocument>
#include <QJsonObject>

WolfxSource::WolfxSource(const QUrl &url, Feeder &feeder, SourceBoard &board, int silenceSeconds, QObject *parent)
    : LiveSource(QStringLiteral("wolfx"), feeder, board, silenceSeconds, parent), m_url(url)
{
}

void WolfxSource::prepare()
{
    open(m_url);
}

void WolfxSource::opened()
{
    m_asked = true;
    send(QStringLiteral("query_jmaeew"));
}

void WolfxSource::received(const QByteArray &frame)
{
    const QJsonObject message = QJsonDocument::fromJson(frame).object();
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("heartbeat") || type == QLatin1String("pong"))
        return;
    // Only the first other frame after a connection answers the query and gets the CatchUpSeconds
    // limit. A frame that is not a JSON object has an empty type and is forwarded too.
    const bool catchUp = m_asked;
    m_asked = false;
    forward(TelegramFormat::Wolfx, frame, catchUp ? std::optional<qint64>(CatchUpSeconds) : std::nullopt);
}

void WolfxSource::ping()
{
    send(QStringLiteral("ping"));
}
