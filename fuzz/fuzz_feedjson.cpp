// A Wolfx or P2P地震情報 message through the feed: read, filtered and made a line. One
// feed serves every run, so the filter's memory fills and turns over too.
#include "fuzzsupport.h"

#include "common/areacode.h"
#include "feed/telegramfeed.h"

namespace {

void Check(const FeedOutcome &outcome)
{
    switch (outcome.What) {
    case FeedOutcome::Forward:
        FuzzCheck(outcome.Line.count(QLatin1Char(',')) == 18, "a line has 19 items");
        FuzzCheck(!outcome.Line.contains(QLatin1Char('\n')) && !outcome.Line.contains(QLatin1Char('\r')), "a line is one line");
        FuzzCheck(!outcome.EventID.isEmpty() && !outcome.Serial.isEmpty(), "a report is named");
        break;
    case FeedOutcome::Dropped:
    case FeedOutcome::Bad:
        FuzzCheck(!outcome.Error.isEmpty() && !outcome.Error.contains(QLatin1Char('\n')), "one line says why");
        break;
    case FeedOutcome::Repeat:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    AreaCodeTable();  // read once, outside the runs
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TelegramFeed feed(FeedPlace{35.68, 139.77}, true);
    static const QDateTime received = QDateTime::fromString(QStringLiteral("2025-01-02T12:04:05+09:00"), Qt::ISODate);
    const QByteArray bytes = FuzzBytes(data, size);
    for (TelegramFormat format : {TelegramFormat::Wolfx, TelegramFormat::P2PQuake})
        Check(feed.take(format, bytes, received, 600));
    return 0;
}
