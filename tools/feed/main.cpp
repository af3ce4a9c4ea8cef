/*
 * Entry point of the feeder. It reads the options and answers --help, --version or a usage error
 * with an exit code. Otherwise it builds the sink (standard output for --print, else CompanionSink
 * for the area) and one Feeder over it. The chosen mode then runs in the event loop. Files end
 * once the last is read and the sink has settled, and a watched folder runs until its watcher
 * ends. A live run ends when LiveSources emits ended, after a termination signal or, when asked,
 * the end of standard input.
 */
#include "companionsink.h"
#include "feeder.h"
#include "feedoptions.h"
#include "filesource.h"
#include "livesources.h"
#include "printsink.h"
#include "stdinend.h"
#include "tell.h"
#include "watchsource.h"

#include "common/log.h"
#include "common/version.h"
#include "platform/programfolders.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // An installed feeder logs into the user's own folder, as the relay does, not into /usr/bin.
    SetProgramFolders(QCoreApplication::applicationDirPath());
    // Failures the section code logs are the user's business here: show them at once.
    const LogListener toStandardError([](const QString &line) { Tell(line); });

    const ParsedOptions parsed = ParseFeedOptions(app.arguments().mid(1));
    if (parsed.Help) {
        std::fputs(FeedHelp, stdout);
        return ExitAllForwarded;
    }
    if (parsed.Version) {
        PrintVersion("rumbla-feed");
        return ExitAllForwarded;
    }
    if (!parsed.Error.isEmpty()) {
        Tell(parsed.Error + QStringLiteral(" (see rumbla-feed --help)"));
        return ExitUsage;
    }
    const FeedOptions &o = parsed.Options;

    std::unique_ptr<LineSink> sink;
    if (o.Print)
        sink = std::make_unique<PrintSink>();
    else
        sink = std::make_unique<CompanionSink>(o.Area);
    Feeder feeder(o.Place, *sink, o.Drills);

    switch (o.From) {
    case FeedOptions::Files: {
        // The last lines may still wait for the program when the input ends.
        FileSource files(o.FilesToRead, feeder);
        QObject::connect(&files, &FileSource::ended, &app, [&] {
            sink->whenSettled([&] {
                // A line the sink gave up outranks the feeder's own exit code.
                QCoreApplication::exit(sink->gaveUpSome() ? int(ExitSomeBad) : feeder.exitCode());
            });
        });
        // Started from the event loop so that an `ended` emitted at once (no "-" among the files)
        // finds exec running; QCoreApplication::exit does nothing before exec.
        QTimer::singleShot(0, &files, &FileSource::start);
        return app.exec();
    }
    case FeedOptions::Watch: {
        WatchSource watch(o.WatchDir, feeder);
        // A folder that cannot be watched ends the run before the event loop starts.
        if (!watch.start())
            return ExitSomeBad;
        // The watch has no normal end, so its ending counts as a failure.
        QObject::connect(&watch, &WatchSource::ended, &app, [] { QCoreApplication::exit(ExitSomeBad); });
        return app.exec();
    }
    case FeedOptions::Live: {
        LiveSources sources(o, feeder);
        const TerminationSignals termination;
        // A termination signal starts the bounded shutdown rather than quitting at once.
        QObject::connect(&termination, &TerminationSignals::received, &sources, &LiveSources::finish);
        std::unique_ptr<StdinEnd> stdinEnd;
        if (o.ExitWithStdin) {
            stdinEnd = std::make_unique<StdinEnd>();
            QObject::connect(stdinEnd.get(), &StdinEnd::reached, &sources, &LiveSources::finish);
        }
        QObject::connect(&sources, &LiveSources::ended, &app, [](int code) { QCoreApplication::exit(code); });
        sources.start();
        return app.exec();
    }
    }
    // Reached only if From holds a value outside the enum.
    return ExitUsage;
}
