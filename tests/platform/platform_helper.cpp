// Test-only stand-in for a running program:
//   platform_helper guard normal|debug   takes the instance guard and waits
//   platform_helper listen               listens on the companion socket and prints each record
#include "platform/companionlistener.h"
#include "platform/instanceguard.h"

#include "common/globals.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

void report(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ExeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QStringList args = app.arguments().mid(1);

    if (args.value(0) == QLatin1String("guard")) {
        InstanceGuard guard;
        if (!guard.acquire(args.value(1) == QLatin1String("debug"))) {
            report("refused");
            return 0;
        }
        report("running");
        pause();
        return 0;
    }

    CompanionListener listener;
    if (!listener.listen()) {
        report("not listening");
        return 1;
    }
    QObject::connect(&listener, &CompanionListener::messageReceived, [](quint32 message, qint32 w, qint32 l) {
        report(QStringLiteral("%1 %2 %3").arg(message).arg(w).arg(l).toLatin1().constData());
    });
    report("listening");
    return app.exec();
}
