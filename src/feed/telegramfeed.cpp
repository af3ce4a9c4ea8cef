#include "feed/telegramfeed.h"
#include "feed/telegramreader.h"

FeedOutcome TelegramFeed::take(const QByteArray &bytes, const QDateTime &received)
{
    FeedOutcome outcome;
    Telegram telegram;
    outcome.Error = ReadTelegram(bytes, &telegram);
    if (!outcome.Error.isEmpty())
        return outcome;
    if (!m_filter.admit(telegram)) {
        outcome.What = FeedOutcome::Repeat;
        return outcome;
    }
    outcome.What = FeedOutcome::Forward;
    outcome.EventID = telegram.EventID;
    outcome.Line = ReportLine(telegram, m_place, received);
    return outcome;
}
