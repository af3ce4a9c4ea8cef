/*
 * Turns one incoming message into a FeedOutcome. take reads the message with the reader for its
 * format, drops drills and stale catch-up reports, and asks the ReportFilter whether the report is
 * new; only then does it build the report line. The filter keeps its state across calls, so each
 * feed judges repeats and late Serials among all the messages it has taken.
 */
#include "feed/telegramfeed.h"
#include "feed/p2preader.h"
#include "feed/telegramreader.h"
#include "feed/wolfxreader.h"

namespace {

QString Read(TelegramFormat format, const QByteArray &bytes, Telegram *telegram, QStringList *notes)
{
    switch (format) {
    case TelegramFormat::Wolfx:
        return ReadWolfx(bytes, telegram, notes);
    case TelegramFormat::P2PQuake:
        return ReadP2PQuake(bytes, telegram, notes);
    case TelegramFormat::JmaXml:
        break;
    }
    // XML, and any format not listed above, goes to the XML reader, which takes no notes.
    return ReadTelegram(bytes, telegram);
}

QString FamilyName(ReportFamily family)
{
    return family == ReportFamily::Warning ? QStringLiteral("warning") : QStringLiteral("forecast");
}

} // namespace

QString TelegramFeed::dropReason(TelegramFormat format, const Telegram &telegram, const QDateTime &issued,
                                 const QDateTime &received, std::optional<qint64> maxAgeSeconds)
{
    // Only the JSON forms are dropped as drills here, and any non-empty Status counts.
    if (format != TelegramFormat::JmaXml && !m_drills && !telegram.Status.isEmpty())
        return format == TelegramFormat::Wolfx ? QStringLiteral("a drill (isTraining), and drills are off")
                                               : QStringLiteral("a test delivery (test), and drills are off");
    if (!maxAgeSeconds)
        return QString();
    if (!issued.isValid())
        return QStringLiteral("a catch-up report without an issue time");
    // Issued 10:00:00, received 10:01:30 and a limit of 60 s: the age of 90 s exceeds the limit,
    // so the report is dropped.
    const qint64 age = issued.secsTo(received);
    if (age > *maxAgeSeconds)
        return QStringLiteral("a catch-up report issued %1 s ago, more than %2 s").arg(age).arg(*maxAgeSeconds);
    return QString();
}

FeedOutcome TelegramFeed::take(TelegramFormat format, const QByteArray &bytes, const QDateTime &received,
                               std::optional<qint64> maxAgeSeconds)
{
    // What starts as Bad, so a read error returns a Bad outcome with its reason.
    FeedOutcome outcome;
    Telegram telegram;
    QStringList notes;
    outcome.Error = Read(format, bytes, &telegram, &notes);
    if (!outcome.Error.isEmpty())
        return outcome;
    outcome.EventID = telegram.EventID;
    const QDateTime issued = QDateTime::fromString(telegram.ReportDateTime, Qt::ISODateWithMs);
    outcome.Error = dropReason(format, telegram, issued, received, maxAgeSeconds);
    if (!outcome.Error.isEmpty()) {
        outcome.What = FeedOutcome::Dropped;
        return outcome;
    }
    // Dropped reports never reach the filter, so they are not remembered as seen.
    const ReportFilter::Verdict verdict = m_filter.admit(telegram);
    if (verdict.What == ReportFilter::Verdict::Repeat) {
        outcome.What = FeedOutcome::Repeat;
        return outcome;
    }
    const QString family = FamilyName(telegram.family());
    if (verdict.What == ReportFilter::Verdict::Late) {
        outcome.What = FeedOutcome::Dropped;
        // Gives, for example, "warning 3 came after warning 5 of this earthquake".
        outcome.Error = QStringLiteral("%1 %2 came after %1 %3 of this earthquake").arg(family, telegram.Serial, verdict.Newest);
        return outcome;
    }
    outcome.What = FeedOutcome::Forward;
    outcome.Line = ReportLine(telegram, m_place, received);
    outcome.Serial = telegram.Serial;
    outcome.ReportKind = telegram.isCancel()    ? QStringLiteral("cancel")
                         : telegram.isWarning() ? QStringLiteral("warning")
                                                : QStringLiteral("forecast");
    outcome.Issued = issued;
    outcome.Notes = notes;
    return outcome;
}
