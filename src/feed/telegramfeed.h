#pragma once
#include "feed/reportfilter.h"
#include "feed/reportline.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The forms a report comes in.
enum class TelegramFormat { JmaXml, Wolfx, P2PQuake };

// What became of one message.
struct FeedOutcome
{
    enum Kind { Forward, Repeat, Dropped, Bad };
    Kind What = Bad;
    QString Line;        // Forward: the report line
    QString EventID;     // Forward/Dropped: the earthquake
    QString Serial;      // Forward: the report's serial
    QString ReportKind;  // Forward: "forecast", "warning" or "cancel"
    QDateTime Issued;    // Forward: the report's issue time, for "ms from issue"
    QString Error;       // Bad: why the input is no usable report; Dropped: why it was dropped (one line)
    QStringList Notes;   // Forward: one line each about a part left out of the line
};

// Messages in, report lines out: reads each message, keeps one line per report across
// sources and writes the line for the user's place.
class TelegramFeed
{
public:
    // Without `drills`, the services' drill and test deliveries are dropped; XML drills
    // are always forwarded, marked as such.
    explicit TelegramFeed(const FeedPlace &place, bool drills = false) : m_place(place), m_drills(drills) {}

    // maxAgeSeconds: a catch-up message (Wolfx's query answer, P2P history) issued longer ago than this is Dropped.
    FeedOutcome take(TelegramFormat format, const QByteArray &bytes, const QDateTime &received,
                     std::optional<qint64> maxAgeSeconds = std::nullopt);

private:
    // Why a readable report is not to be forwarded; empty when it is.
    QString dropReason(TelegramFormat format, const Telegram &telegram, const QDateTime &issued,
                       const QDateTime &received, std::optional<qint64> maxAgeSeconds);

    FeedPlace m_place;
    bool m_drills;
    ReportFilter m_filter;
};
