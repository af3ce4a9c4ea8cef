#pragma once
#include <QStringList>

#include <optional>

// The command line, as passed to the program without its name. Only the first
// argument counts.

// --help (-h), --version (-v) and --scramble-password are carried out at once, before any
// window exists; an unknown argument beginning with "-" is a usage error (one line on
// standard error, exit code 2). Returns the exit code, or nothing when the program is to start.
std::optional<int> RunImmediateOption(const QStringList &arguments);

// An empty or missing first argument is a normal start; --debug, like any other first
// argument that does not begin with "-", is a debug start, which may run beside another
// instance.
bool IsDebugStart(const QStringList &arguments);

// A second normal start: asks the running instance to show its settings window, says
// so in one line and returns the exit code.
int ShowRunningInstance();
