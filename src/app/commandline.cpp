/*
 * Reads the program's arguments in separate passes that share one option table. RunImmediateOption
 * rejects unknown dash arguments and a --sign-in without a word, then carries out help, version or
 * password scrambling and returns an exit code. SignInWord picks out the account word, and
 * ReadStartOptions turns the remaining arguments into start flags. Any argument that names no
 * option is looked up as Debug through value_or, which is how plain words become debug starts.
 * ShowRunningInstance asks an instance that is already running, over the companion channel, to
 * show its window, and waits for it to acknowledge.
 */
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

// optionNamed never reads this text, so it must be kept in step with Options by hand.
const char help[] =
    "Usage: rumbla [--debug] [--headless] [--autostart] | --scramble-password | --sign-in ACCOUNT\n"
    "              | --help | --version\n"
    "Relays earthquake early warnings by e-mail.\n"
    "\n"
    "  (no argument)         start Rumbla; when it is already running, show the running\n"
    "                        instance's settings window instead\n"
    "  --debug               start a second instance beside a running one (tooltip \"Rumbla(Debug)\");\n"
    "                        any other argument that does not begin with \"-\" does the same;\n"
    "                        it leaves the settings file alone while another instance runs\n"
    "  --headless            run without a display: Qt's offscreen platform, no tray icon and\n"
    "                        no start-up picture (as the systemd user unit starts it)\n"
    "  --autostart           started at login; without a system tray the settings window\n"
    "                        opens minimised\n"
    "  --scramble-password   read a password from standard input and print its stored form,\n"
    "                        the value for Password= in Rumbla.ini\n"
    "  --sign-in ACCOUNT     sign the OAuth account in on any device's browser: prints the address\n"
    "                        and the code to enter there (ACCOUNT: its name, or its three-digit\n"
    "                        index when names repeat); only while the relay is not running\n"
    "  -h, --help            print this help\n"
    "  -v, --version         print the version\n";

enum class Option { Debug, Headless, AutoStart, ScramblePassword, SignIn, Help, Version };

// Every option the program knows; an argument beginning with "-" that is none of them is
// a usage error.
struct OptionName
{
    const char *name;
    const char *shortName;
    Option option;
};
// Only Help and Version have short forms; a null shortName is skipped before any comparison.
constexpr OptionName Options[] = {
    {"--debug", nullptr, Option::Debug},
    {"--headless", nullptr, Option::Headless},
    {"--autostart", nullptr, Option::AutoStart},
    {"--scramble-password", nullptr, Option::ScramblePassword},
    {"--sign-in", nullptr, Option::SignIn},
    {"--help", "-h", Option::Help},
    {"--version", "-v", Option::Version},
};

std::optional<Option> optionNamed(const QString &argument)
{
    for (const OptionName &o : Options) {
        // Matching is exact and case-sensitive, so "-d" or "--debug=1" names no option.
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
    // Echo is turned off only when standard input is a terminal whose settings could be read; the
    // prompt goes to standard error so standard output carries only the stored form.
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
    // A trailing CR from a CRLF line is dropped, so "abc\r" becomes "abc". At end of input getline
    // leaves the line empty, and the empty string is scrambled.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::optional<int> RunImmediateOption(const QStringList &arguments)
{
    // Every argument is checked before any is carried out, so "--help --x" returns 2 rather than
    // printing help.
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')) && !optionNamed(argument)) {
            std::fprintf(stderr, "rumbla: unknown option \"%s\" (see rumbla --help)\n",
                         argument.toLocal8Bit().constData());
            return 2;
        }
    }
    const int signIn = arguments.indexOf(QStringLiteral("--sign-in"));
    // Only the first --sign-in is checked. Its word is missing when --sign-in is the last argument
    // or is followed by an empty one.
    if (signIn >= 0 && (signIn + 1 >= arguments.size() || arguments[signIn + 1].isEmpty())) {
        std::fputs("rumbla: --sign-in needs an account (see rumbla --help)\n", stderr);
        return 2;
    }
    for (const QString &argument : arguments) {
        // Arguments are carried out in the order given, so "--version --help" prints only the
        // version.
        switch (optionNamed(argument).value_or(Option::Debug)) {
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
        case Option::Headless:
        case Option::AutoStart:
        case Option::SignIn:
            break;
        }
    }
    // No value means the caller goes on to start the program.
    return std::nullopt;
}

std::optional<QString> SignInWord(const QStringList &arguments)
{
    const int signIn = arguments.indexOf(QStringLiteral("--sign-in"));
    if (signIn < 0 || signIn + 1 >= arguments.size())
        return std::nullopt;
    // The word is returned as it stands; its emptiness was already rejected by RunImmediateOption.
    return arguments[signIn + 1];
}

StartOptions ReadStartOptions(const QStringList &arguments)
{
    StartOptions options;
    for (const QString &argument : arguments) {
        // Without this check, an empty argument would map to Debug through value_or and make a
        // debug start.
        if (argument.isEmpty())
            continue;  // as a desktop's empty field code leaves it: no word, a normal start
        switch (optionNamed(argument).value_or(Option::Debug)) {
        case Option::Debug:
            options.debug = true;
            break;
        case Option::Headless:
            options.headless = true;
            break;
        case Option::AutoStart:
            options.atLogin = true;
            break;
        case Option::ScramblePassword:
        case Option::SignIn:
        case Option::Help:
        case Option::Version:
            break;
        }
    }
    return options;
}

int ShowRunningInstance()
{
    CompanionChannel channel;
    QString error;
    // The three steps short-circuit, so error holds the message of the first step that failed; the
    // wait for acknowledgement lasts up to showWaitMs.
    if (channel.open(&error) && channel.write(CompanionRecord{CompanionMessage::ShowNow, 0, 0}, &error)
        && channel.waitAcknowledged(showWaitMs, &error)) {
        std::puts("Rumbla is already running; its settings window has been shown.");
        return 0;
    }
    std::fprintf(stderr, "Rumbla is already running, but it could not be asked to show its window: %s\n",
                 error.toLocal8Bit().constData());
    // Exit code 1 keeps this failure apart from the usage errors, which return 2.
    return 1;
}
