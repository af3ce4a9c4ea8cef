#pragma once
#include <QStringList>

// Exit codes of rumbla-companion.
enum CompanionExit { ExitDone = 0, ExitNotThere = 1, ExitUsage = 2, ExitNotStored = 3 };

// Runs one command line (without the program name) and returns its exit code.
int RunCompanionCommand(const QStringList &arguments);
