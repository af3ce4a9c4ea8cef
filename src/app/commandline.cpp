#include "commandline.h"

#include "common/version.h"
#include "platform/companionchannel.h"
#include "platform/companionmessages.h"
#include "settingsfile/storedpassword.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

const char help[] =
    "Usage: rumbla [--debug | --scramble-password | --help | --version]\n"
    "Relays earthquake early warnings by e-mail.\n"
    "\n"
    "  (no argument)         start Rumbla; when it is already running, show the running\n"
    "                        instance's settings window instead\n"
    "  --debug               start a second instance beside a running one (tooltip \"Rumbla(Debug)\");\n"
    "                        any other first argument that does not begin with \"-\" does the same;\n"
    "                        it leaves the settings file alone while another instance runs\n"
    "  --scramble-password   read a password from standard input and print its stored form,\n"
    "                        the value for Password= in Rumbla.ini\n"
    "  -h, --help            print this help\n"
    "  -v, --version         print the version\n";

enum class Option { Debug, ScramblePassword, Help, Version };

// Every option the program knows; an argument beginning with "-" that is none of them is
// a usage error.
struct OptionName
{
    const char *name;
    const char *shortName;
    Option option;
};
constexpr OptionName Options[] = {
    {"--debug", nullptr, Option::Debug},
    {"--scramble-password", nullptr, Option::ScramblePassword},
    {"--help", "-h", Option::Help},
    {"--version", "-v", Option::Version},
};

std::optional<Option> optionNamed(const QString &argument)
{
    for (const OptionName &o : Options) {
        if (argument == QLatin1String(o.name) || (o.shortName && argument == QLatin1String(o.shortName)))
            return o.option;
    }
    return std::nullopt;
}

// How long a second start waits for the running instance to show its window.
constexpr int showWaitMs = 10000;

// Reads one line without showing it when it is typed at a terminal.
std::string readPassword()
{
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs("Password: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::optional<int> RunImmediateOption(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    if (!first.startsWith(QLatin1Char('-')))
        return std::nullopt;
    const std::optional<Option> option = optionNamed(first);
    if (!option) {
        std::fprintf(stderr, "rumbla: unknown option \"%s\" (see rumbla --help)\n", first.toLocal8Bit().constData());
        return 2;
    }
    switch (*option) {
    case Option::Help:
        std::fputs(help, stdout);
        return 0;
    case Option::Version:
        PrintVersion("rumbla");
        return 0;
    case Option::ScramblePassword:
        std::printf("%s\n", StoredPassword(QString::fromStdString(readPassword())).toLatin1().constData());
        return 0;
    case Option::Debug:
        break;
    }
    return std::nullopt;
}

bool IsDebugStart(const QStringList &arguments)
{
    return !arguments.value(0).isEmpty();
}

int ShowRunningInstance()
{
    CompanionChannel channel;
    QString error;
    if (channel.open(&error) && channel.write(CompanionRecord{CompanionMessage::ShowNow, 0, 0}, &error)
        && channel.waitAcknowledged(showWaitMs, &error)) {
        std::puts("Rumbla is already running; its settings window has been shown.");
        return 0;
    }
    std::fprintf(stderr, "Rumbla is already running, but it could not be asked to show its window: %s\n",
                 error.toLocal8Bit().constData());
    return 1;
}
