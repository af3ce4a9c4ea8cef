/*
 * Starts the relay in one of three ways. Options that only print run before any application
 * object. A sign-in word runs with a QCoreApplication and no windows. Any other start picks the
 * platform, builds the QApplication, sets the folders and takes the single-instance guard; if
 * another instance holds the guard, that one is shown and this start ends. The program object is
 * then built, listens, shows its start view and runs the event loop, all inside one Guarded call.
 */
#include "commandline.h"
#include "displayplatform.h"
#include "rumblaprogram.h"
#include "signincommand.h"

#include "common/globals.h"
#include "common/guarded.h"
#include "common/log.h"
#include "common/loglabels.h"
#include "platform/instanceguard.h"
#include "platform/programfolders.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Options that only print need no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto exitCode = RunImmediateOption(arguments))
        return *exitCode;
    if (const auto account = SignInWord(arguments)) {
        QCoreApplication app(argc, argv);
        SetProgramFolders(QCoreApplication::applicationDirPath());
        return RunSignIn(*account);
    }
    const StartOptions options = ReadStartOptions(arguments);

    // This has to come before QApplication, which reads QT_QPA_PLATFORM as it is built.
    ChoosePlatform(options.headless);
    QApplication app(argc, argv);
    // Settings and logs beside the executable, or in the XDG folders; the guard may already log.
    SetProgramFolders(QCoreApplication::applicationDirPath());
    InstanceGuard guard;
    if (!guard.acquire(options.debug))
        return ShowRunningInstance();

    QApplication::setApplicationName(QStringLiteral("Rumbla"));
    QApplication::setQuitOnLastWindowClosed(false);

    // A start without --headless can still land offscreen when no display opened and Qt fell back
    // to the last platform in the list.
    const bool headless = options.headless || RunsOffscreen();
    if (headless && !options.headless) {
        const QString said = QStringLiteral("No display: running headless on the offscreen platform");
        std::fprintf(stderr, "rumbla: %s\n", qPrintable(said));
        Guarded(LogLabel::ProgramStart, [&said] { LogInfo(LogLabel::ProgramStart, said); });
    }
    const StartView view = headless ? StartView::Nothing
                           : options.atLogin ? StartView::PictureAtLogin
                                             : StartView::Picture;

    // The program object lives until the event loop has ended; its windows go with it.
    Guarded(QStringLiteral("Rumbla"), [&options, &guard, view] {
        const bool debugMode = options.debug;
        // A normal instance may always write the settings; a debug one may only while
        // guard.alone() holds.
        TRumblaProgram program(debugMode, [debugMode, &guard] { return !debugMode || guard.alone(); });
        program.Listen();
        program.Start(view);
        QCoreApplication::exec();
    });
    // The event loop's result is not passed on; the exit code is 0.
    return 0;
}
