#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

// Error and info logs: one line per call in ExeDir/RumblaError.log or RumblaInfo.log
// (UTF-8, CR LF), passed on to every LogListener.
void LogError(const QString &where, const QString &message);
void LogInfo(const QString &where, const QString &message);

// Appends line + CR LF to fileName as UTF-8. Creates the file only when it does not
// exist (an existing log is never truncated); throws Failure when it cannot write.
void AppendLogLine(const QString &fileName, const QString &line);

// A listener of the log while it lives: it receives every "ERROR - " / "INFO  - " line and
// every plain line added by AppendLogPage (the log page, a command's standard error, a
// test). Any number may listen at once.
class LogListener
{
public:
    using Receiver = std::function<void(const QString &line)>;
    explicit LogListener(Receiver receiver);
    ~LogListener();
    LogListener(const LogListener &) = delete;
    LogListener &operator=(const LogListener &) = delete;

private:
    friend void AppendLogPage(const QString &line);
    Receiver m_receiver;
};
// Adds a plain line for the listeners (handlers' and sender's lines); nothing without one.
void AppendLogPage(const QString &line);

// "yyyy/MM/dd HH:mm:ss-" of the log clock's time.
QString LogTimeStamp();

// The clock of the time stamps; an empty function restores local time. Pictures of the
// windows fix it, so that they come out the same every time.
using LogClock = std::function<QDateTime()>;
void SetLogClock(LogClock clock);
