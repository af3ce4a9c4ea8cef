#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

// Error and info logs: one line per call in ExeDir/RumblaError.log or RumblaInfo.log
// (UTF-8, CR LF), mirrored onto the log page while one is registered.
void LogError(const QString &where, const QString &message);
void LogInfo(const QString &where, const QString &message);

// Appends line + CR LF to fileName as UTF-8. Creates the file only when it does not
// exist (an existing log is never truncated); throws Failure when it cannot write.
void AppendLogLine(const QString &fileName, const QString &line);

// The log page: receives "ERROR - " / "INFO  - " lines. An empty function unregisters.
using LogPageSink = std::function<void(const QString &line)>;
void SetLogPageSink(LogPageSink sink);
// Adds a plain line to the page (handlers' and sender's lines); nothing without a page.
void AppendLogPage(const QString &line);

// "yyyy/MM/dd HH:mm:ss-" of the log clock's time.
QString LogTimeStamp();

// The clock of the time stamps; an empty function restores local time. Pictures of the
// windows fix it, so that they come out the same every time.
using LogClock = std::function<QDateTime()>;
void SetLogClock(LogClock clock);
