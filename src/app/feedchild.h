#pragma once
#include "feedcommand.h"

#include "common/backoff.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <optional>

struct TFeedSettings;

// Keeps one rumbla-feed running while at least one source is ticked. The child's input is
// a pipe from here and it gets SIGTERM when the relay dies, so it never outlives the relay.
// A child that ends is started again after a growing pause; one that ends with "every
// source stopped" (3) or "bad usage" (2) waits for other settings. Its output goes to the
// info log. Nothing here wakes while nothing happens.
class TFeedChild : public QObject
{
    Q_OBJECT
public:
    enum class State { Off, Running, Waiting, Stopped };

    TFeedChild(const QString &program, const QString &statusFile, QObject *parent = nullptr);
    // SIGTERM, and SIGKILL after at most 2 s.
    ~TFeedChild() override;

    // New settings: another command line or key restarts the child, at most once a second.
    void Apply(const TFeedSettings &settings);
    // The program ends: SIGTERM now, SIGKILL 2 s later; nothing starts again.
    void Finish();

    State CurrentState() const;
    qint64 ProcessId() const { return m_process.processId(); }
    // Why no child runs although one should; empty when nothing is wrong.
    QString Problem() const { return m_problem; }

signals:
    void problemChanged();
    void started();
    // The child said something or ended: its sources' states may have changed.
    void activity();

private:
    void start();
    void schedule(qint64 delayMs);
    void terminate();
    void readOutput();
    void tell(const QByteArray &bytes);
    void ended(int exitCode, QProcess::ExitStatus status);
    void failed(QProcess::ProcessError error);
    void halt(const QString &problem, const QString &errorLine);
    void setProblem(const QString &problem);

    QString m_program;
    QString m_statusFile;
    QProcess m_process;
    std::optional<TFeedCommand> m_wanted;  // none: no source ticked, or the program ends
    QTimer m_restart;  // the pause before the next start
    QTimer m_kill;     // for a child that outlives its SIGTERM
    QDeadlineTimer m_killAt;
    QElapsedTimer m_sinceStart;
    Backoff m_backoff;
    bool m_stopping = false;  // SIGTERM sent
    bool m_halted = false;    // not started again until the settings change
    QString m_problem;
    QString m_lastLine;
    QString m_said;  // the error line logged since the last start
};
