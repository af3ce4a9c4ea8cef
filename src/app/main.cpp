#include "rumblaprogram.h"

#include "common/globals.h"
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

    TRumblaProgram program(debugMode);
    program.Listen();
    program.Start();
    app.exec();
    return 0;
}
