#include "commandline.h"
#include "rumblaprogram.h"

#include "common/globals.h"
#include "common/guarded.h"
#include "platform/instanceguard.h"
#include "platform/programfolders.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Options that only print need no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto exitCode = RunImmediateOption(arguments))
        return *exitCode;

    QApplication app(argc, argv);
    const bool debugMode = IsDebugStart(QCoreApplication::arguments().mid(1));
    // Settings and logs beside the executable, or in the XDG folders; the guard may already log.
    SetProgramFolders(QCoreApplication::applicationDirPath());
    InstanceGuard guard;
    if (!guard.acquire(debugMode))
        return ShowRunningInstance();

    QApplication::setApplicationName(QStringLiteral("Rumbla"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The program object lives until the event loop has ended; its windows go with it.
    Guarded(QStringLiteral("Rumbla"), [debugMode, &guard] {
        TRumblaProgram program(debugMode, [debugMode, &guard] { return !debugMode || guard.alone(); });
        program.Listen();
        program.Start();
        QCoreApplication::exec();
    });
    return 0;
}
