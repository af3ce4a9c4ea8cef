#pragma once
#include "linesink.h"

#include "feed/telegramfeed.h"

#include <QByteArray>
#include <QString>

// Exit codes of rumbla-feed.
enum FeedExit { ExitAllForwarded = 0, ExitSomeBad = 1, ExitUsage = 2, ExitSourcesStopped = 3 };

// Takes telegrams from any source and hands their lines to the sink; a bad input costs
// one line on standard error and nothing else.
class Feeder
{
public:
    // drills: pass the services' drill and test deliveries on too.
    Feeder(const FeedPlace &place, LineSink &sink, bool drills = false) : m_feed(place, drills), m_sink(sink) {}

    // `name` says where the telegram came from, for the error line.
    void take(const QString &name, const QByteArray &bytes);
    void refuse(const QString &name, const QString &why);
    // A live source's telegram: a new report's line goes to the sink; the caller tells the rest.
    FeedOutcome offer(TelegramFormat format, const QByteArray &bytes, std::optional<qint64> maxAgeSeconds);

    // 0 when every input was a telegram and every line reached the sink, else 1.
    int exitCode() const { return m_failed ? ExitSomeBad : ExitAllForwarded; }

private:
    TelegramFeed m_feed;
    LineSink &m_sink;
    bool m_failed = false;
};
