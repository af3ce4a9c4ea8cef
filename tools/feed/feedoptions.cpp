#include "feedoptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cmath>

const char FeedHelp[] =
    "Usage: rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] FILE...\n"
    "       rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] -\n"
    "       rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] --watch DIR\n"
    "       rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] --ws URL\n"
    "Turns JMA XML early-warning telegrams into report lines for Rumbla.\n"
    "\n"
    "  --lat DEG, --lon DEG  your place in decimal degrees (required)\n"
    "  --area CODE           your area code (0 to 999), sent to Rumbla at start\n"
    "  --print               print each report line instead of handing it to Rumbla\n"
    "  FILE...               one telegram per file, in order; - reads telegrams from standard input\n"
    "  --watch DIR           each .xml file closed after writing in DIR or moved into it\n"
    "  --ws URL              each message of a WebSocket (ws:// or wss://); reconnects by itself\n"
    "  -h, --help            print this help\n"
    "  -v, --version         print the version\n"
    "\n"
    "Exit codes: 0 every telegram forwarded; 1 some input bad or some line not delivered;\n"
    "2 bad usage, with a one-line message on standard error.\n";

namespace {

std::optional<double> Degrees(const QString &text, double limit)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

} // namespace

ParsedOptions ParseFeedOptions(const QStringList &arguments)
{
    ParsedOptions parsed;
    FeedOptions &o = parsed.Options;
    QCommandLineParser parser;
    const QCommandLineOption lat(QStringLiteral("lat"), QString(), QStringLiteral("DEG"));
    const QCommandLineOption lon(QStringLiteral("lon"), QString(), QStringLiteral("DEG"));
    const QCommandLineOption area(QStringLiteral("area"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption print(QStringLiteral("print"));
    const QCommandLineOption watch(QStringLiteral("watch"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption ws(QStringLiteral("ws"), QString(), QStringLiteral("URL"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringList{QStringLiteral("version"), QStringLiteral("v")});
    parser.addOptions({lat, lon, area, print, watch, ws, help, version});
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    const auto fail = [&](const QString &error) {
        parsed.Error = error;
        return parsed;
    };
    if (!parser.parse(QStringList{QStringLiteral("rumbla-feed")} + arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        parsed.Help = true;
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.Version = true;
        return parsed;
    }
    for (const auto *single : {&lat, &lon, &area, &watch, &ws})
        if (parser.values(*single).size() > 1)
            return fail(QStringLiteral("--%1 given more than once").arg(single->names().constFirst()));

    if (!parser.isSet(lat) || !parser.isSet(lon))
        return fail(QStringLiteral("--lat and --lon are required"));
    const auto latitude = Degrees(parser.value(lat), 90);
    const auto longitude = Degrees(parser.value(lon), 180);
    if (!latitude)
        return fail(QStringLiteral("--lat must be decimal degrees from -90 to 90"));
    if (!longitude)
        return fail(QStringLiteral("--lon must be decimal degrees from -180 to 180"));
    o.Place = FeedPlace{*latitude, *longitude};

    if (parser.isSet(area)) {
        bool ok = false;
        const int code = parser.value(area).toInt(&ok);
        if (!ok || code < 0 || code > 999)
            return fail(QStringLiteral("--area must be an area code from 0 to 999"));
        o.Area = code;
    }
    o.Print = parser.isSet(print);

    o.FilesToRead = parser.positionalArguments();
    const int sources = int(!o.FilesToRead.isEmpty()) + int(parser.isSet(watch)) + int(parser.isSet(ws));
    if (sources != 1)
        return fail(QStringLiteral("give exactly one source: FILE..., -, --watch DIR or --ws URL"));
    if (parser.isSet(watch)) {
        o.From = FeedOptions::Watch;
        o.WatchDir = parser.value(watch);
        if (!QFileInfo(o.WatchDir).isDir())
            return fail(QStringLiteral("--watch: %1 is no folder").arg(o.WatchDir));
    } else if (parser.isSet(ws)) {
        o.From = FeedOptions::WebSocket;
        o.Url = QUrl(parser.value(ws), QUrl::StrictMode);
        const QString scheme = o.Url.scheme();
        if (!o.Url.isValid() || o.Url.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")))
            return fail(QStringLiteral("--ws needs a ws:// or wss:// URL"));
    }
    return parsed;
}
