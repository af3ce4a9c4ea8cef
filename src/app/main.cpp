#include "rumblaprogram.h"

#include "common/globals.h"
#include "common/guarded.h"
#include "platform/instanceguard.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Any non-empty first argument is a debug start, which may run beside another instance.
    const bool debugMode = !QCoreApplication::arguments().value(1).isEmpty();
    // Logs go beside the executable; the guard may already log.
    ExeDir = QCoreApplication::applicationDirPath();
    InstanceGuard guard;
    if (!guard.acquire(debugMode))
        return 0;

    QApplication::setApplicationName(QStringLiteral("Rumbla"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The program object lives until the event loop has ended; its windows go with it.
    Guarded(QStringLiteral("Rumbla"), [debugMode] {
        TRumblaProgram program(debugMode);
        program.Listen();
        program.Start();
        QCoreApplication::exec();
    });
    return 0;
}
