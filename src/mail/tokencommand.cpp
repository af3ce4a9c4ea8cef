/*
 * Runs a shell command that prints a token and reports one CommandToken through a callback. The
 * constructor first checks the settings file's owner and mode, then starts sh -c in its own
 * process group under a time limit. A failed start, too much output, a finish and the timeout all
 * lead to end. end acts once: it kills the group, schedules deletion and calls done.
 */
#include "tokencommand.h"
#include "common/guarded.h"
#include "common/loglabels.h"

#include <QFile>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The command is read from the settings file: whoever may change that file may run
// anything as the user.
QString settingsFileRefusal(const QString &settingsPath)
{
    struct stat st {};
    if (::stat(QFile::encodeName(settingsPath).constData(), &st) != 0)
        return QStringLiteral("The settings file cannot be checked: the token command does not run.");
    // The file must be owned by the effective user and writable by neither group nor others. Mode
    // 0644 passes, while 0664 or 0666 refuses.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("Others may change the settings file: the token command does not run.");
    return {};
}

} // namespace

TokenCommandRun::TokenCommandRun(const QString &command, const QString &settingsPath, int limitMs,
                                 std::function<void(const CommandToken &)> done, QObject *parent)
    : QObject(parent), FProcess(new QProcess(this)), FDone(std::move(done))
{
    const QString refusal = settingsFileRefusal(settingsPath);
    if (!refusal.isEmpty()) {
        // The refusal goes through a zero-delay timer so that done is never called from inside the
        // constructor. The third field marks it permanent.
        QTimer::singleShot(0, this, [this, refusal] {
            Guarded(LogLabel::OAuthToken, [&] { end({QString(), refusal, true, {}}); });
        });
        return;
    }
    // Its own group, so that what the shell starts is killed with it.
    FProcess->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(FProcess, &QProcess::readyReadStandardOutput, this,
            [this] { Guarded(LogLabel::OAuthToken, [this] { readOutput(); }); });
    connect(FProcess, &QProcess::readyReadStandardError, this,
            [this] { Guarded(LogLabel::OAuthToken, [this] { readErrors(); }); });
    connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Crashes are reported by the finished handler instead, so this handler reacts only to a
        // failed start.
        if (error != QProcess::FailedToStart)
            return;
        Guarded(LogLabel::OAuthToken, [this] {
            end({QString(), QStringLiteral("The token command cannot start: %1").arg(FProcess->errorString()), false, {}});
        });
    });
    connect(FProcess, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        Guarded(LogLabel::OAuthToken, [&] {
            // Output and errors not yet delivered through the ready-read signals are read before
            // the exit is judged.
            readOutput();
            readErrors();
            if (status != QProcess::NormalExit || exitCode != 0) {
                end({QString(), status == QProcess::NormalExit
                                    ? QStringLiteral("The token command ended with exit code %1.").arg(exitCode)
                                    : QStringLiteral("The token command crashed."),
                     false, FErrors});
                return;
            }
            // The first line, whether or not a line end follows it.
            const qsizetype lineEnd = FOutput.indexOf('\n');
            // The output is trimmed as well: "abc \r\nmore" gives "abc".
            const QString token = QString::fromUtf8(lineEnd < 0 ? FOutput : FOutput.left(lineEnd)).trimmed();
            end({token, token.isEmpty() ? QStringLiteral("The token command printed no token.") : QString(), false,
                 FErrors});
        });
    });
    auto *limit = new QTimer(this);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this, limitMs] {
        Guarded(LogLabel::OAuthToken, [&] {
            end({QString(), QStringLiteral("The token command did not end within %1 s.").arg(limitMs / 1000.0), false,
                 FErrors});
        });
    });
    limit->start(limitMs);
    FProcess->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // Closing standard input at once gives a command that reads input an end of file instead of
    // leaving it waiting.
    FProcess->closeWriteChannel();
}

TokenCommandRun::~TokenCommandRun()
{
    killGroup();
}

void TokenCommandRun::readOutput()
{
    FOutput += FProcess->readAllStandardOutput();
    // Over the limit ends the run while the process may still be running. The later finished
    // signal reads again, but end then returns at once.
    if (FOutput.size() > OutputLimit)
        end({QString(), QStringLiteral("The token command printed more than 64 KiB."), false, FErrors});
}

void TokenCommandRun::readErrors()
{
    FErrors += FProcess->readAllStandardError();
    FErrors.truncate(ErrorTextLimit);
}

void TokenCommandRun::end(CommandToken result)
{
    // Only the first end counts, so later timeouts, finishes or overflows are ignored.
    if (FEnded)
        return;
    FEnded = true;
    killGroup();
    // Gone once the killed shell is reaped, so that QProcess need not wait for it.
    if (FProcess->state() == QProcess::NotRunning)
        deleteLater();
    else
        connect(FProcess, &QProcess::finished, this, &QObject::deleteLater);
    FDone(result);
}

void TokenCommandRun::killGroup()
{
    // processId is 0 when no process runs. The negative pid signals the whole group made by
    // setpgid, so the commands the shell started die as well.
    const qint64 pid = FProcess->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
}
