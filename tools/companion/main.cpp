#include "companioncommands.h"

#include "common/globals.h"
#include "common/log.h"
#include "platform/programfolders.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SetProgramFolders(QCoreApplication::applicationDirPath());
    // Failures the section code logs are the user's business here: show them at once.
    const LogListener toStandardError(
        [](const QString &line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); });
    return RunCompanionCommand(app.arguments().mid(1));
}
