#pragma once
#include "feed/reportline.h"

#include <QStringList>
#include <QUrl>

#include <optional>

// The command line of rumbla-feed.
struct FeedOptions
{
    enum Source { Files, Watch, WebSocket };
    FeedPlace Place;
    std::optional<int> Area;
    bool Print = false;
    Source From = Files;
    QStringList FilesToRead;  // "-" for standard input
    QString WatchDir;
    QUrl Url;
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
