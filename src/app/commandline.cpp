#include "commandline.h"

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
    "                        any other first argument that is not an option here does the same\n"
    "  --scramble-password   read a password from standard input and print its stored form,\n"
    "                        the value for Password= in Rumbla.ini\n"
    "  --help                print this help\n"
    "  --version             print the version\n";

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
    if (first == QLatin1String("--help")) {
        std::fputs(help, stdout);
        return 0;
    }
    if (first == QLatin1String("--version")) {
        std::printf("rumbla %s\n", RUMBLA_VERSION);
        return 0;
    }
    if (first == QLatin1String("--scramble-password")) {
        const QString password = QString::fromStdString(readPassword());
        std::printf("%s\n", StoredPassword(password).toLatin1().constData());
        return 0;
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
