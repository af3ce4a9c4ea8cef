#pragma once
#include "common/globals.h"
#include "common/log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Lines of the error log in ExeDir, as the user finds them; none when there is no log.
inline QStringList ErrorLogLines()
{
    QFile file(ExePath(QStringLiteral("RumblaError.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    return lines;
}

// Points ExeDir at a fresh folder and collects the log-page lines while it lives, so that
// nothing is ever logged beside the executable. ExeDir and the page go back at destruction.
class LogCapture
{
public:
    LogCapture() { ExeDir = dir.path(); }
    ~LogCapture() { ExeDir = m_savedExeDir; }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList errorLines() const
    {
        QStringList lines;
        for (const QString &line : pageLines) {
            if (line.startsWith(QLatin1String("ERROR - ")))
                lines.append(line);
        }
        return lines;
    }

    // Error lines logged under `label`, e.g. "RuntimeDir".
    qsizetype count(const QString &label) const
    {
        return errorLines().filter(QLatin1Char('-') + label + QLatin1Char(':')).size();
    }

    QTemporaryDir dir;
    QStringList pageLines;

private:
    const QString m_savedExeDir = ExeDir;
    const LogListener m_listener{[this](const QString &line) { pageLines.append(line); }};
};
