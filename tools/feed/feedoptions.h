#pragma once
#include "dmdatasource.h"

#include "feed/reportline.h"

#include <QStringList>
#include <QUrl>

#include <optional>

// The command line of rumbla-feed.
struct FeedOptions
{
    enum Source { Files, Watch, Live };
    FeedPlace Place;
    std::optional<int> Area;
    bool Print = false;
    Source From = Files;
    QStringList FilesToRead;  // "-" for standard input
    QString WatchDir;
    QUrl Url;              // --ws; empty when not given
    QStringList Sources;   // --source: dmdata, wolfx, p2pquake
    DmdataSettings Dmdata;
    QUrl WolfxUrl;
    QUrl P2PQuakeUrl;
    QUrl P2PQuakeApi;
    bool Drills = false;
    int SilenceSeconds = 30;
    QString StatusFile;
    bool ExitWithStdin = false;  // a live run ends when standard input reaches its end
};

// The result of reading the command line: options, or a usage error, or --help, or --version.
struct ParsedOptions
{
    FeedOptions Options;
    QString Error;  // one line; empty when the command line is good
    bool Help = false;
    bool Version = false;
};

ParsedOptions ParseFeedOptions(const QStringList &arguments);

extern const char FeedHelp[];
