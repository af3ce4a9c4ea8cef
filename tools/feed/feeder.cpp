/*
 * Hands telegrams from files and live sources to TelegramFeed, delivers each line it forwards to
 * the sink, and sets the failure flag that exitCode reads.
 */
#include "feeder.h"
#include "tell.h"

#include <QDateTime>

void Feeder::take(const QString &name, const QByteArray &bytes)
{
    // Files have no age limit. A Bad telegram marks the run as failed, while a Dropped one is only
    // told.
    const FeedOutcome outcome = offer(TelegramFormat::JmaXml, bytes, std::nullopt);
    if (outcome.What == FeedOutcome::Bad)
        refuse(name, outcome.Error);
    else if (outcome.What == FeedOutcome::Dropped)
        Tell(name + QStringLiteral(": not forwarded: ") + outcome.Error);
}

void Feeder::refuse(const QString &name, const QString &why)
{
    Tell(name + QStringLiteral(": ") + why);
    m_failed = true;
}

FeedOutcome Feeder::offer(TelegramFormat format, const QByteArray &bytes, std::optional<qint64> maxAgeSeconds)
{
    const FeedOutcome outcome = m_feed.take(format, bytes, QDateTime::currentDateTime(), maxAgeSeconds);
    if (outcome.What == FeedOutcome::Forward && !m_sink.deliver(outcome.EventID, outcome.Line))
        m_failed = true;
    return outcome;
}
