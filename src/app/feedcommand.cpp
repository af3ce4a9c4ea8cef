/*
 * Builds what the feeder child is started with. FeedCommand gives one --source per ticked source,
 * then an option for each non-empty setting, and always ends with --exit-with-stdin; the key goes
 * into the command only when s.DMData is set. FeedEnvironment places that key, or none, in
 * RUMBLA_DMDATA_KEY, and FeedProgram names the binary beside the running program.
 */
#include "feedcommand.h"

#include "settings/feedstatus.h"
#include "settingsfile/settingsfile.h"

#include <QCoreApplication>

namespace {

const QString KeyVariable = QStringLiteral("RUMBLA_DMDATA_KEY");

} // namespace

TFeedCommand FeedCommand(const TFeedSettings &s, const QString &statusFile)
{
    TFeedCommand command;
    QStringList &a = command.Arguments;
    const auto add = [&a](const QString &option, const QString &value) {
        // An empty setting leaves out its option too, so the feeder never gets an option without
        // its value.
        if (!value.isEmpty())
            a << option << value;
    };
    for (const FeedSource &source : TickedSources(s))
        a << QStringLiteral("--source") << QString(source.key);
    if (s.Drills)
        a << QStringLiteral("--drills");
    add(QStringLiteral("--dmdata-api"), s.DMDataApi);
    add(QStringLiteral("--wolfx-url"), s.WolfxUrl);
    add(QStringLiteral("--p2pquake-url"), s.P2PQuakeUrl);
    add(QStringLiteral("--p2pquake-api"), s.P2PQuakeApi);
    add(QStringLiteral("--lat"), s.Latitude);
    add(QStringLiteral("--lon"), s.Longitude);
    add(QStringLiteral("--status-file"), statusFile);
    // This pairs with the stdin pipe that TFeedChild keeps open and never writes.
    a << QStringLiteral("--exit-with-stdin");
    if (s.DMData)
        command.Key = s.DMDataKey;
    return command;
}

QProcessEnvironment FeedEnvironment(QProcessEnvironment base, const TFeedCommand &command)
{
    // A key in the relay's own environment is not the settings' choice.
    base.remove(KeyVariable);
    if (!command.Key.isEmpty())
        base.insert(KeyVariable, command.Key);
    return base;
}

QString FeedProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/rumbla-feed");
}

