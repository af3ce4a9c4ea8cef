#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TFeedSettings;

// Where the relay's feeder keeps the states of its live sources: in the runtime folder;
// empty when there is none.
QString FeedStatusFile();

// A source of the relay's feeder: its name in the feeder and on the page.
struct FeedSource
{
    QLatin1StringView key;
    QString shown;
};
// The sources ticked in feed, in the page's order.
QList<FeedSource> TickedSources(const TFeedSettings &feed);

// One row per source ticked in feed, in the page's order, from the feeder's status file
// (its JSON as tools/feed writes it): the state, the last frame and the reports forwarded
// today. now is the moment a waiting source's pause and "today" are measured from.
QStringList FeedStatusRows(const QString &statusFile, const TFeedSettings &feed, const QDateTime &now);

// Whether a source ticked in feed is connected, as the status file says.
bool AnySourceConnected(const QString &statusFile, const TFeedSettings &feed);
