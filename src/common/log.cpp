/*
 * Writes time-stamped lines to the error and info log files and passes each one on to the live
 * listeners. LogError and LogInfo go through writeLog, which appends the stamped line to a file in
 * ExeDir and only then hands it, with its ERROR or INFO prefix, to AppendLogPage. When the file
 * write throws Failure, the listeners get nothing. Listeners join a shared list when they are
 * built and leave it when they are destroyed.
 */
#include "log.h"
#include "failure.h"
#include "globals.h"

#include <QDateTime>
#include <QFile>
#include <QList>

namespace {

QList<LogListener *> &listeners()
{
    static QList<LogListener *> list;
    return list;
}

LogClock &logClock()
{
    static LogClock clock;
    return clock;
}

void writeLog(const QString &fileName, const QString &prefix, const QString &where,
              const QString &message)
{
    AppendLogLine(ExePath(fileName), LogTimeStamp() + where + QLatin1Char(':') + message);
    AppendLogPage(prefix + LogTimeStamp() + where + QLatin1Char(':') + message);
}

} // namespace

QString LogTimeStamp()
{
    // An empty std::function converts to false, so after SetLogClock({}) the stamps use the
    // current local time.
    const QDateTime now = logClock() ? logClock()() : QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss-"));
}

void SetLogClock(LogClock clock)
{
    logClock() = std::move(clock);
}

void AppendLogLine(const QString &fileName, const QString &line)
{
    QFile file(fileName);
    // Append mode creates a missing file and never truncates an existing one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

void LogError(const QString &where, const QString &message)
{
    writeLog(QStringLiteral("RumblaError.log"), QStringLiteral("ERROR - "), where, message);
}

void LogInfo(const QString &where, const QString &message)
{
    writeLog(QStringLiteral("RumblaInfo.log"), QStringLiteral("INFO  - "), where, message);
}

LogListener::LogListener(Receiver receiver) : m_receiver(std::move(receiver))
{
    listeners().append(this);
}

LogListener::~LogListener()
{
    listeners().removeOne(this);
}

void AppendLogPage(const QString &line)
{
    // A copy: a listener may come or go while the line is passed on.
    const QList<LogListener *> current = listeners();
    for (LogListener *listener : current) {
        // A listener destroyed by an earlier receiver has already left the list and is skipped;
        // one added meanwhile receives lines from the next call on.
        if (listeners().contains(listener))
            listener->m_receiver(line);
    }
}
