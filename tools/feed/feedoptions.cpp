/*
 * Parses rumbla-feed's command line into FeedOptions, or into a one-line error, a help request or
 * a version request. Checks run in a fixed order, and the first failure is the one reported: parse
 * errors, repeated single options, place, area, the choice of exactly one input, and then, for
 * live runs, the URLs, source names, API key, classes and silence interval. File and watch inputs
 * return before the live checks, so other live-only options are not examined with them. The usage
 * text lives in FeedHelp, while the registered options carry empty descriptions.
 */
#include "feedoptions.h"
#include "urlpolicy.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cmath>

// Its option names must match those registered in ParseFeedOptions, since the parser holds no
// descriptions of its own.
const char FeedHelp[] =
    "Usage: rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] FILE...\n"
    "       rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] -\n"
    "       rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] --watch DIR\n"
    "       rumbla-feed --lat DEG --lon DEG [--area CODE] [--print] [--source NAME]... [--ws URL]\n"
    "Turns JMA early-warning telegrams into report lines for Rumbla.\n"
    "\n"
    "  --lat DEG, --lon DEG  your place in decimal degrees (required)\n"
    "  --area CODE           your area code (0 to 999), sent to Rumbla with the first line\n"
    "  --print               print each report line instead of handing it to Rumbla\n"
    "  FILE...               one telegram per file, in order; - reads telegrams from standard input\n"
    "  --watch DIR           each .xml file closed after writing in DIR or moved into it\n"
    "  --ws URL              each message of a WebSocket (wss://) is one XML telegram\n"
    "  --source NAME         a live warning service; repeat it for several at once:\n"
    "      dmdata    DM-D.S.S. (dmdata.jp): needs a contract for EEW forecast and/or warning and its\n"
    "                API key, in --dmdata-key-file FILE or RUMBLA_DMDATA_KEY (never on the command line).\n"
    "                Terms: the contract limits passing its data on to others.\n"
    "      wolfx     Wolfx Open API: needs nothing. Terms: its data must not be presented as an\n"
    "                official warning.\n"
    "      p2pquake  P2P地震情報: needs nothing. Terms: warnings only (no forecasts), without a\n"
    "                guarantee of content or delivery.\n"
    "  --dmdata-classes LIST forecast, warning or forecast,warning (the default): what the contract holds\n"
    "  --drills              pass drill telegrams on too\n"
    "  --status-file FILE    keep each source's state in FILE (JSON), rewritten on every change\n"
    "  --exit-with-stdin     end as on SIGTERM when standard input reaches its end (a pipe from the\n"
    "                        program that started the feeder); without it standard input is not read\n"
    "  --silence-seconds N   a link silent for N s gets a ping, and is redone after N/3 s more (30)\n"
    "  --dmdata-api URL, --wolfx-url URL, --p2pquake-url URL, --p2pquake-api URL\n"
    "                        other servers than the services' own (http:// and ws:// to this machine only)\n"
    "  -h, --help            print this help\n"
    "  -v, --version         print the version\n"
    "\n"
    "Lost connections are made again after a pause growing from 1 s to 60 s; each change of a\n"
    "source's state and each forwarded report is told on standard error.\n"
    "Exit codes: 0 every telegram forwarded; 1 some input bad or some line not delivered;\n"
    "2 bad usage, with a one-line message on standard error; 3 every source stopped for good\n"
    "(a refused key or no contract).\n";

namespace {

std::optional<double> Degrees(const QString &text, double limit)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

// The only names --source accepts.
const QStringList KnownSources = {QStringLiteral("dmdata"), QStringLiteral("wolfx"), QStringLiteral("p2pquake")};

// The API key: from the key file, else from the environment; never from the command line.
QString ReadKey(const QString &keyFile, QByteArray *key)
{
    // A given key file wins over RUMBLA_DMDATA_KEY even when that is set. Surrounding whitespace,
    // such as a final newline, is trimmed from either.
    if (!keyFile.isEmpty()) {
        QFile file(keyFile);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("--dmdata-key-file: cannot read %1").arg(keyFile);
        *key = file.readAll().trimmed();
    } else {
        *key = qgetenv("RUMBLA_DMDATA_KEY").trimmed();
    }
    // An empty or whitespace-only key counts as missing; an empty return string means success.
    return key->isEmpty() ? QStringLiteral("dmdata needs an API key: --dmdata-key-file FILE or RUMBLA_DMDATA_KEY")
                          : QString();
}

QString ReadClasses(const QString &text, QStringList *classes)
{
    // Each comma-separated name becomes eew.<name>, kept in order and without duplicates:
    // "warning,forecast,warning" gives eew.warning, eew.forecast. An empty piece, as in
    // "forecast,", or a space after the comma is refused.
    for (const QString &name : text.split(QLatin1Char(','))) {
        if (name != QLatin1String("forecast") && name != QLatin1String("warning"))
            return QStringLiteral("--dmdata-classes takes forecast, warning or forecast,warning");
        const QString wanted = QStringLiteral("eew.") + name;
        if (!classes->contains(wanted))
            classes->append(wanted);
    }
    return {};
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
    const QCommandLineOption source(QStringLiteral("source"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption dmdataApi(QStringLiteral("dmdata-api"), QString(), QStringLiteral("URL"));
    const QCommandLineOption dmdataKeyFile(QStringLiteral("dmdata-key-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dmdataClasses(QStringLiteral("dmdata-classes"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption wolfxUrl(QStringLiteral("wolfx-url"), QString(), QStringLiteral("URL"));
    const QCommandLineOption p2pUrl(QStringLiteral("p2pquake-url"), QString(), QStringLiteral("URL"));
    const QCommandLineOption p2pApi(QStringLiteral("p2pquake-api"), QString(), QStringLiteral("URL"));
    const QCommandLineOption drills(QStringLiteral("drills"));
    const QCommandLineOption silence(QStringLiteral("silence-seconds"), QString(), QStringLiteral("N"));
    const QCommandLineOption statusFile(QStringLiteral("status-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption exitWithStdin(QStringLiteral("exit-with-stdin"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringList{QStringLiteral("version"), QStringLiteral("v")});
    parser.addOptions({lat, lon, area, print, watch, ws, source, dmdataApi, dmdataKeyFile, dmdataClasses, wolfxUrl, p2pUrl,
                       p2pApi, drills, silence, statusFile, exitWithStdin, help, version});
    // A single dash stands for two, so -lat 35 reads as --lat 35, and -h and -v still match their
    // short names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    // Every early return goes through here: the error is recorded and the result so far is
    // returned.
    const auto fail = [&](const QString &error) {
        parsed.Error = error;
        return parsed;
    };
    // QCommandLineParser skips its first entry as the program name, so one is put in front.
    if (!parser.parse(QStringList{QStringLiteral("rumbla-feed")} + arguments))
        return fail(parser.errorText());
    // Help and version are answered before any other check, so they work without --lat and --lon.
    if (parser.isSet(help)) {
        parsed.Help = true;
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.Version = true;
        return parsed;
    }
    // The parser would keep every repetition, and value() would take the last one; these options
    // are refused when repeated instead. --source is left out because it may repeat.
    for (const auto *single : {&lat, &lon, &area, &watch, &ws, &dmdataApi, &dmdataKeyFile, &dmdataClasses, &wolfxUrl, &p2pUrl,
                               &p2pApi, &silence, &statusFile})
        if (parser.values(*single).size() > 1)
            return fail(QStringLiteral("--%1 given more than once").arg(single->names().constFirst()));

    // Latitude is judged before longitude, so when both are bad only the --lat error is reported.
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
        // toInt refuses fractions and text, so "12.5" and "abc" fail just like 1000 or -1.
        if (!ok || code < 0 || code > 999)
            return fail(QStringLiteral("--area must be an area code from 0 to 999"));
        o.Area = code;
    }
    o.Print = parser.isSet(print);

    o.FilesToRead = parser.positionalArguments();
    const bool live = parser.isSet(ws) || parser.isSet(source);
    // Counts the input kinds: files (with "-" for standard input), --watch, or a live run through
    // --ws and/or --source. For example, --watch d a.xml counts 2 and is refused.
    const int sources = int(!o.FilesToRead.isEmpty()) + int(parser.isSet(watch)) + int(live);
    if (sources != 1)
        return fail(QStringLiteral("give exactly one source: FILE..., -, --watch DIR, or --source NAME and --ws URL"));
    // Only a live run may be tied to the end of standard input.
    if (!live && parser.isSet(exitWithStdin))
        return fail(QStringLiteral("--exit-with-stdin needs --source or --ws"));
    if (parser.isSet(watch)) {
        o.From = FeedOptions::Watch;
        o.WatchDir = parser.value(watch);
        // The folder must exist now; watch mode returns here without any live check.
        if (!QFileInfo(o.WatchDir).isDir())
            return fail(QStringLiteral("--watch: %1 is no folder").arg(o.WatchDir));
        return parsed;
    }
    // Files or standard input: From keeps its value from FeedOptions, and the positional arguments
    // are the inputs.
    if (!live)
        return parsed;
    o.From = FeedOptions::Live;
    o.ExitWithStdin = parser.isSet(exitWithStdin);

    const QString wss = QStringLiteral("wss");
    const QString https = QStringLiteral("https");
    // Takes the option's value or the fallback, parses it strictly into *out, and lets UrlAllowed
    // judge it against the secure scheme and its plain partner: wss pairs with ws, and https with
    // http.
    const auto url = [&](const QCommandLineOption &option, const QString &fallback, const QString &secure, QUrl *out) {
        *out = QUrl(parser.isSet(option) ? parser.value(option) : fallback, QUrl::StrictMode);
        return UrlAllowed(*out, secure, secure == wss ? QStringLiteral("ws") : QStringLiteral("http"));
    };
    const auto badUrl = [&](const QCommandLineOption &option, const QString &secure) {
        return fail(QStringLiteral("--%1 needs a %2:// URL (%3:// only to 127.0.0.1, ::1 or localhost)")
                        .arg(option.names().constFirst(), secure, secure == wss ? QStringLiteral("ws") : QStringLiteral("http")));
    };
    // --ws has no fallback, so it is checked only when it is given.
    if (parser.isSet(ws) && !url(ws, QString(), wss, &o.Url))
        return badUrl(ws, wss);
    // Each service URL is checked even when that service is not a source, so a bad --wolfx-url
    // fails a run that uses only dmdata.
    if (!url(dmdataApi, QStringLiteral("https://api.dmdata.jp/v2"), https, &o.Dmdata.Api))
        return badUrl(dmdataApi, https);
    if (!url(wolfxUrl, QStringLiteral("wss://ws-api.wolfx.jp/jma_eew"), wss, &o.WolfxUrl))
        return badUrl(wolfxUrl, wss);
    if (!url(p2pUrl, QStringLiteral("wss://api.p2pquake.net/v2/ws"), wss, &o.P2PQuakeUrl))
        return badUrl(p2pUrl, wss);
    if (!url(p2pApi, QStringLiteral("https://api.p2pquake.net/v2"), https, &o.P2PQuakeApi))
        return badUrl(p2pApi, https);

    // Repeats collapse: --source wolfx --source wolfx yields a single wolfx, and names keep the
    // order in which they first appear.
    for (const QString &name : parser.values(source)) {
        if (!KnownSources.contains(name))
            return fail(QStringLiteral("--source: unknown source \"%1\" (dmdata, wolfx or p2pquake)").arg(name));
        if (!o.Sources.contains(name))
            o.Sources.append(name);
    }
    o.Drills = parser.isSet(drills);
    // One --drills covers both the feeder and the dmdata socket request.
    o.Dmdata.Drills = o.Drills;
    // The key is read and required only when dmdata is a source, so wolfx alone runs without one.
    if (o.Sources.contains(QLatin1String("dmdata"))) {
        const QString keyError = ReadKey(parser.value(dmdataKeyFile), &o.Dmdata.Key);
        if (!keyError.isEmpty())
            return fail(keyError);
    }
    // Classes are parsed in every live run, so a bad --dmdata-classes fails even without dmdata.
    // When unset, they default to eew.forecast and eew.warning.
    const QString classError = ReadClasses(parser.isSet(dmdataClasses) ? parser.value(dmdataClasses)
                                                                       : QStringLiteral("forecast,warning"),
                                           &o.Dmdata.Classes);
    if (!classError.isEmpty())
        return fail(classError);
    if (parser.isSet(silence)) {
        bool ok = false;
        o.SilenceSeconds = parser.value(silence).toInt(&ok);
        // Kept between 3 and 3600 inclusive; when the option is absent, SilenceSeconds keeps its
        // value from FeedOptions.
        if (!ok || o.SilenceSeconds < 3 || o.SilenceSeconds > 3600)
            return fail(QStringLiteral("--silence-seconds must be a number of seconds from 3 to 3600"));
    }
    // An unset --status-file gives an empty path.
    o.StatusFile = parser.value(statusFile);
    return parsed;
}
