#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TFeedSettings;

// What the relay's feeder child is started with: its arguments, and the DM-D.S.S. key,
// which reaches it through its environment only, never its command line.
struct TFeedCommand
{
    QStringList Arguments;
    QString Key;  // empty: none

    bool operator==(const TFeedCommand &other) const { return Arguments == other.Arguments && Key == other.Key; }
    bool operator!=(const TFeedCommand &other) const { return !(*this == other); }
};

// The child's command for settings with at least one source. statusFile: where it keeps
// its sources' states; empty: nowhere. The area code stays with the relay.
TFeedCommand FeedCommand(const TFeedSettings &settings, const QString &statusFile);

// base with the command's key, and without any key the command does not give.
QProcessEnvironment FeedEnvironment(QProcessEnvironment base, const TFeedCommand &command);

// rumbla-feed beside the running program.
QString FeedProgram();
