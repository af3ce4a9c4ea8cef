#include "log.h"
#include "failure.h"
#include "globals.h"

#include <QDateTime>
#include <QFile>

namespace {

LogPageSink &pageSink()
{
    static LogPageSink sink;
    return sink;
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

void SetLogPageSink(LogPageSink sink)
{
    pageSink() = std::move(sink);
}

void AppendLogPage(const QString &line)
{
    if (pageSink())
        pageSink()(line);
}
