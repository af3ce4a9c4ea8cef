#include "companioncommands.h"

#include "platform/companionmessages.h"
#include "platform/sharedsection.h"
#include "shm/companionsender.h"
#include "shm/mmfilestringlist.h"

#include "common/failure.h"
#include "common/version.h"

#include <QMap>

#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

const char help[] =
    "Usage: rumbla-companion COMMAND\n"
    "Stands in for the companion receiver: writes the live section and posts messages to Rumbla.\n"
    "\n"
    "  create                 create the live section (writer role), empty if new\n"
    "  add LINE...            append entries to the live section (writer role; loads the header first)\n"
    "  send LINE...           add, then post Received after each line and wait until Rumbla has read it;\n"
    "                         when the section is full, empty it and post MMF_Init first\n"
    "  send -                 the same for every line read from standard input, as it arrives\n"
    "                         (empty lines are skipped)\n"
    "  clear                  empty the live section, then post MMF_Init\n"
    "  dump                   print the entries of the live section, one a line\n"
    "  remove                 unlink the live section\n"
    "  post show|received|close|init|test\n"
    "  post area N            SendAreaCode with WParam N\n"
    "  post popup W L         PopupCondition with WParam W, LParam L\n"
    "  -h, --help             print this help\n"
    "  -v, --version          print the version\n"
    "\n"
    "Every message is posted and then waited for (at most 10 s) until Rumbla has handled it.\n"
    "Exit codes: 0 done; 1 the program is not running (no socket) or the section is missing;\n"
    "2 bad usage, with a one-line message on standard error; 3 a line was not stored or\n"
    "Rumbla did not acknowledge a message.\n";

// The shared section name is converted once for every call that opens or unlinks it.
const QString liveName = QString::fromLatin1(LiveSectionName);

void tell(const QString &message)
{
    std::fprintf(stderr, "rumbla-companion: %s\n", message.toLocal8Bit().constData());
}

// Returning the code lets a caller report and exit in one expression.
int say(int code, const QString &message)
{
    tell(message);
    return code;
}

int usage(const QString &message)
{
    return say(ExitUsage, message + QStringLiteral(" (see rumbla-companion --help)"));
}

// Whether the live section is there for us; says why not.
bool liveSectionThere()
{
    // Opening may throw; the exception text is reported, and the section then counts as missing.
    try {
        if (SharedSection::open(liveName).isValid())
            return true;
        tell(QStringLiteral("the live section does not exist"));
    } catch (const std::exception &e) {
        tell(failureText(e));
    }
    return false;
}

// The program not running exits with 1; a line not stored or a message not handled with 3.
int exitFor(const CompanionSender &sender)
{
    // Any other failure, such as a line not stored or a message not acknowledged, maps to exit
    // code 3.
    return sender.lastFailure() == CompanionSender::Failure::NotRunning ? ExitNotThere : ExitNotStored;
}

// Creates the live section (writer role) when missing; says when that failed.
bool createLiveSection()
{
    // The list is built only for its side effect and is destroyed at return; success is judged by
    // opening the section afterwards.
    TMMFileStringList list(true, false);
    return liveSectionThere();
}

int post(quint32 message, qint32 wParam = 0, qint32 lParam = 0)
{
    CompanionSender sender;
    QString error;
    return sender.post(message, wParam, lParam, &error) ? ExitDone : say(exitFor(sender), error);
}

// Window message parameters are 32 bits; a value in either the signed or the unsigned
// range is taken as its bit pattern.
std::optional<qint32> parseParam(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Accepts -2147483648 through 4294967295 in decimal. "4294967295" becomes 0xFFFFFFFF and so
    // qint32 -1, the same as "-1"; "4294967296" or "0x10" is rejected.
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return qint32(quint32(value));
}

// Stores every line `next` yields; `send` also posts Received after each one and
// starts a new series whenever the section is full. Goes on past a line that could not
// be stored; stops when the program cannot be reached or does not answer, since a new
// series could then overwrite lines it has not read.
int addLines(const std::function<bool(QString *)> &next, bool send)
{
    // One sender serves every line, so any state it keeps between lines carries across the whole
    // run.
    CompanionSender sender;
    int result = ExitDone;
    QString line;
    while (next(&line)) {
        QString error;
        if (send ? sender.send(line, &error) : sender.store(line, &error))
            continue;
        tell(error);
        // A line that was not stored is skipped and remembered in the result, while any other
        // failure stops at once.
        if (sender.lastFailure() != CompanionSender::Failure::NotStored)
            return exitFor(sender);
        result = ExitNotStored;
    }
    return result;
}

int addArguments(const QStringList &lines, bool send)
{
    // The position is captured by reference, so each call of the lambda yields the next argument
    // until the list is used up.
    qsizetype at = 0;
    return addLines(
        [&](QString *line) {
            if (at == lines.size())
                return false;
            *line = lines[at++];
            return true;
        },
        send);
}

// Each line is sent as soon as it is complete, not when the input ends.
int sendStandardInput()
{
    return addLines(
        [](QString *line) {
            std::string bytes;
            // getline returns as soon as a line ends, so each line is handled while standard input
            // is still open.
            if (!std::getline(std::cin, bytes))
                return false;
            // A trailing carriage return is dropped, so lines from CRLF input arrive without it.
            if (!bytes.empty() && bytes.back() == '\r')
                bytes.pop_back();
            *line = QString::fromStdString(bytes);
            return true;
        },
        true);
}

int clearSection()
{
    CompanionSender sender;
    QString error;
    // startSeries does the clearing and the MMF_Init post that the help text describes for clear.
    return sender.startSeries(&error) ? ExitDone : say(exitFor(sender), error);
}

int dumpSection()
{
    // Checking first gives the same exit code and message as the other section commands when the
    // section is missing.
    if (!liveSectionThere())
        return ExitNotThere;
    TMMFileStringList list(false, false);
    const int count = list.Count();
    for (int i = 0; i < count; ++i)
        std::printf("%s\n", list.GetString(i).toUtf8().constData());
    return ExitDone;
}

int removeSection()
{
    try {
        // unlink returning false is reported as a missing section; a thrown error gets the same
        // exit code, with its own text.
        if (SharedSection::unlink(liveName))
            return ExitDone;
        return say(ExitNotThere, QStringLiteral("the live section does not exist"));
    } catch (const std::exception &e) {
        return say(ExitNotThere, failureText(e));
    }
}

int postCommand(const QStringList &args)
{
    static const QMap<QString, quint32> plain{
        {QStringLiteral("show"), CompanionMessage::ShowNow},   {QStringLiteral("received"), CompanionMessage::Received},
        {QStringLiteral("close"), CompanionMessage::CloseNow}, {QStringLiteral("init"), CompanionMessage::MMF_Init},
        {QStringLiteral("test"), CompanionMessage::TestSend},
    };
    const QString what = args.value(0);
    // A plain message takes no parameter, so any extra argument falls through to the usage
    // message.
    if (args.size() == 1 && plain.contains(what))
        return post(plain.value(what));
    if (what == QLatin1String("area") && args.size() == 2) {
        const auto code = parseParam(args[1]);
        return code ? post(CompanionMessage::SendAreaCode, *code) : usage(QStringLiteral("N must be a 32-bit integer"));
    }
    if (what == QLatin1String("popup") && args.size() == 3) {
        const auto wParam = parseParam(args[1]);
        const auto lParam = parseParam(args[2]);
        return wParam && lParam ? post(CompanionMessage::PopupCondition, *wParam, *lParam)
                                : usage(QStringLiteral("W and L must be 32-bit integers"));
    }
    return usage(QStringLiteral("post takes show, received, close, init, test, area N or popup W L"));
}

} // namespace

int RunCompanionCommand(const QStringList &arguments)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(help, stdout);
        return ExitDone;
    }
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        PrintVersion("rumbla-companion");
        return ExitDone;
    }
    if (command == QLatin1String("post"))
        return postCommand(rest);
    // add and send need at least one line; with none they fall through to the usage message.
    if ((command == QLatin1String("add") || command == QLatin1String("send")) && !rest.isEmpty()) {
        // Only a lone "-" reads standard input; a "-" among other arguments is stored as a line.
        if (command == QLatin1String("send") && rest == QStringList{QStringLiteral("-")})
            return sendStandardInput();
        return addArguments(rest, command == QLatin1String("send"));
    }
    // These commands take no arguments; given any, they fall through to the usage message.
    if (rest.isEmpty()) {
        if (command == QLatin1String("create"))
            return createLiveSection() ? ExitDone : ExitNotThere;
        if (command == QLatin1String("clear"))
            return clearSection();
        if (command == QLatin1String("dump"))
            return dumpSection();
        if (command == QLatin1String("remove"))
            return removeSection();
    }
    if (command.isEmpty())
        return usage(QStringLiteral("no command given"));
    // simplified() collapses whitespace in the echoed command, so the usage message stays on one
    // line.
    return usage(QStringLiteral("unknown command or wrong arguments: %1").arg(command.simplified()));
}
