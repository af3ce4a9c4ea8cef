/*
 * Runs the feeder child through QProcess and decides when it starts again. Apply turns settings
 * into a wanted command; a change stops a running child, and ended then schedules the next start
 * on the single-shot restart timer. start checks that the program exists and launches it with the
 * command's arguments and environment. ended sorts each exit: one after our own SIGTERM restarts
 * once the start gap has passed, exit codes 2 and 3 halt until the settings change, and any other
 * end restarts after the backoff's pause. The child's merged output goes line by line to the info
 * log, and halt and setProblem keep the text Problem returns.
 */
#include "feedchild.h"

#include "common/guarded.h"
#include "common/log.h"
#include "common/loglabels.h"
#include "settingsfile/settingsfile.h"

#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The least gap between two starts; Apply and a child this code terminated wait out what is left
// of it.
constexpr qint64 StartGapMs = 1000;
constexpr int KillAfterMs = 2000;
constexpr int ExitUsage = 2;
constexpr int ExitSourcesStopped = 3;

const QString Name = QStringLiteral("rumbla-feed");
// The feeder names itself on each line; the log's own label does that already.
const QString OwnPrefix = QStringLiteral("rumbla-feed: ");

} // namespace

TFeedChild::TFeedChild(const QString &program, const QString &statusFile, QObject *parent)
    : QObject(parent), m_program(program), m_statusFile(statusFile)
{
    m_process.setProgram(program);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The pid is taken in the relay before the fork, so the child can compare its parent with it.
    const pid_t relay = ::getpid();
    // This runs in the child between fork and exec, so the death signal is set on the feeder
    // itself.
    m_process.setChildProcessModifier([relay] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The relay may have died before the line above.
        if (::getppid() != relay)
            ::_exit(1);
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, GuardedSlot(LogLabel::FeedChild, this, &TFeedChild::readOutput));
    connect(&m_process, &QProcess::finished, this, GuardedSlot(LogLabel::FeedChild, this, &TFeedChild::ended));
    connect(&m_process, &QProcess::errorOccurred, this, GuardedSlot(LogLabel::FeedChild, this, &TFeedChild::failed));
    connect(&m_process, &QProcess::started, this, [this] {
        Guarded(LogLabel::FeedChild, [this] {
            // A successful start forgets the logged error, so the same failure after this start is
            // logged again.
            m_said.clear();
            setProblem(QString());
            emit started();
        });
    });
    m_restart.setSingleShot(true);
    connect(&m_restart, &QTimer::timeout, this, GuardedSlot(LogLabel::FeedChild, this, &TFeedChild::start));
    m_kill.setSingleShot(true);
    connect(&m_kill, &QTimer::timeout, &m_process, GuardedSlot(LogLabel::FeedChild, &m_process, &QProcess::kill));
}

TFeedChild::~TFeedChild()
{
    Guarded(LogLabel::FeedChild, [this] {
        Finish();
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The wait is only what is left of the deadline terminate set, clamped at zero; then comes
        // SIGKILL and up to 2 s more.
        if (!m_process.waitForFinished(int(qMax<qint64>(0, m_killAt.remainingTime())))) {
            m_process.kill();
            m_process.waitForFinished(KillAfterMs);
        }
    });
    // Whatever the process does as it goes no longer reaches members that are gone.
    disconnect(&m_process, nullptr, this, nullptr);
}

void TFeedChild::Apply(const TFeedSettings &settings)
{
    std::optional<TFeedCommand> wanted;
    if (settings.AnySource())
        wanted = FeedCommand(settings, m_statusFile);
    // The same command, or none twice, changes nothing, so saving unchanged settings neither
    // restarts the child nor lifts a halt.
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    m_halted = false;
    // New settings start the backoff over from its first pause.
    m_backoff = Backoff();
    setProblem(QString());
    if (m_process.state() != QProcess::NotRunning)
        return terminate();  // the new one follows when it has ended
    m_restart.stop();
    // If the last start was 300 ms ago the wait is 700 ms; if there was never a start it is 0.
    // More than 1000 ms ago gives a negative wait, which schedule clamps to 0.
    schedule(m_sinceStart.isValid() ? StartGapMs - m_sinceStart.elapsed() : 0);
}

void TFeedChild::Finish()
{
    m_wanted.reset();
    m_restart.stop();
    if (m_process.state() != QProcess::NotRunning)
        terminate();
}

TFeedChild::State TFeedChild::CurrentState() const
{
    // A child that is still starting counts as Running too.
    if (m_process.state() != QProcess::NotRunning)
        return State::Running;
    if (m_halted)
        return State::Stopped;
    return m_wanted ? State::Waiting : State::Off;
}

void TFeedChild::start()
{
    // The timer can fire after the settings went off or a halt came, so each condition is checked
    // again here.
    if (!m_wanted || m_halted || m_process.state() != QProcess::NotRunning)
        return;
    // A missing program halts instead of retrying, since no pause would make it appear.
    if (!QFileInfo::exists(m_program))
        return halt(QStringLiteral("rumbla-feed が見つかりません"),
                    QStringLiteral("rumbla-feed not found: %1").arg(m_program));
    m_process.setArguments(m_wanted->Arguments);
    m_process.setProcessEnvironment(FeedEnvironment(QProcessEnvironment::systemEnvironment(), *m_wanted));
    m_lastLine.clear();
    // The timer restarts on each start, so ended measures this run alone.
    m_sinceStart.start();
    // Read and write: its standard input is a pipe from here that is never written.
    m_process.start();
}

void TFeedChild::schedule(qint64 delayMs)
{
    if (m_wanted && !m_halted)
        m_restart.start(int(qMax<qint64>(0, delayMs)));
}

void TFeedChild::terminate()
{
    // A second terminate while one is pending does nothing, which keeps the kill deadline from
    // moving back.
    if (m_stopping)
        return;
    m_stopping = true;
    m_restart.stop();
    m_process.terminate();
    m_killAt = QDeadlineTimer(KillAfterMs);
    m_kill.start(KillAfterMs);
}

void TFeedChild::readOutput()
{
    while (m_process.canReadLine())
        tell(m_process.readLine());
}

void TFeedChild::tell(const QByteArray &bytes)
{
    // trimmed drops the line end and the surrounding blanks before the prefix test.
    QString line = QString::fromLocal8Bit(bytes).trimmed();
    if (line.startsWith(OwnPrefix))
        line.remove(0, OwnPrefix.size());
    if (line.isEmpty())
        return;
    // The last line is kept for the usage error, which quotes it.
    m_lastLine = line;
    LogInfo(Name, line);
    emit activity();
}

void TFeedChild::ended(int exitCode, QProcess::ExitStatus status)
{
    // Anything still buffered is read first; readAll then takes a last line that had no line end.
    readOutput();
    tell(m_process.readAll());
    m_kill.stop();
    emit activity();
    const qint64 lived = m_sinceStart.elapsed();
    // A child stopped by terminate skips the backoff. After Finish, m_wanted is empty, so schedule
    // starts nothing.
    if (std::exchange(m_stopping, false))
        return schedule(StartGapMs - lived);
    const bool exited = status == QProcess::NormalExit;
    if (exited && exitCode == ExitSourcesStopped)
        return halt(QStringLiteral("すべての受信元が止まりました (APIキーか契約を確認してください)。設定を変えると再び始めます"),
                    QStringLiteral("rumbla-feed: every source stopped for good; not started again until the sources change"));
    if (exited && exitCode == ExitUsage)
        return halt(QStringLiteral("rumbla-feed が設定を受け付けません: %1").arg(m_lastLine),
                    QStringLiteral("rumbla-feed refused its command line: %1").arg(m_lastLine));
    // The backoff is told how long the child lived before it gives the next pause.
    m_backoff.ended(lived);
    const qint64 pause = m_backoff.next();
    LogInfo(LogLabel::FeedChild, QStringLiteral("rumbla-feed ended (%1); started again in %2 s")
                                     .arg(exited ? QStringLiteral("exit code %1").arg(exitCode) : QStringLiteral("killed"))
                                     .arg(double(pause) / 1000, 0, 'f', 1));
    schedule(pause);
}

void TFeedChild::failed(QProcess::ProcessError error)
{
    // Only a failure to start halts; other process errors change nothing here.
    if (error == QProcess::FailedToStart)
        halt(QStringLiteral("rumbla-feed を起動できません: %1").arg(m_process.errorString()),
             QStringLiteral("rumbla-feed cannot be started: %1").arg(m_process.errorString()));
}

void TFeedChild::halt(const QString &problem, const QString &errorLine)
{
    m_halted = true;
    m_restart.stop();
    // A child that never starts is said once, however often the settings change.
    if (errorLine != m_said)
        LogError(LogLabel::FeedChild, errorLine);
    m_said = errorLine;
    setProblem(problem);
}

void TFeedChild::setProblem(const QString &problem)
{
    // The signal goes out only on a real change, so repeated halts with the same text stay quiet.
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}
