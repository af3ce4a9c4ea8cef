#pragma once
#include <QStringList>

#include <optional>

// The command line, as passed to the program without its name.

// An unknown argument beginning with "-" is a usage error (one line on standard error,
// exit code 2); otherwise the first of --help (-h), --version (-v) and --scramble-password
// is carried out at once, before any window exists. Returns the exit code, or nothing when
// the program is to start.
std::optional<int> RunImmediateOption(const QStringList &arguments);

// The word after --sign-in (an account's name or index); none without the option. A
// --sign-in without a word is a usage error of RunImmediateOption.
std::optional<QString> SignInWord(const QStringList &arguments);

// How the program is to start. --debug, like any non-empty argument that does not begin
// with "-", is a debug start, which may run beside another instance.
struct StartOptions
{
    bool debug = false;
    bool headless = false;   // --headless: the offscreen platform, no tray icon, no start-up picture
    bool atLogin = false;    // --autostart: started by the desktop at login
};
StartOptions ReadStartOptions(const QStringList &arguments);

// A second normal start: asks the running instance to show its settings window, says
// so in one line and returns the exit code.
int ShowRunningInstance();
