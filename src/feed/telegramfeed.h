#pragma once
#include "feed/reportfilter.h"
#include "feed/reportline.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What became of one telegram.
struct FeedOutcome
{
    enum Kind { Forward, Repeat, Bad };
    Kind What = Bad;
    QString Line;     // Forward: the report line
    QString EventID;  // Forward: the earthquake it belongs to
    QString Error;    // Bad: why the input is no usable telegram
};

// Telegrams in, report lines out: reads each telegram, keeps one line per report and
// writes the line for the user's place.
class TelegramFeed
{
public:
    explicit TelegramFeed(const FeedPlace &place) : m_place(place) {}

    FeedOutcome take(const QByteArray &bytes, const QDateTime &received);

private:
    FeedPlace m_place;
    ReportFilter m_filter;
};
