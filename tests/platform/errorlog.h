#pragma once
#include "common/globals.h"
#include "common/log.h"

#include <QStringList>
#include <QTemporaryDir>

// Points ExeDir at a fresh folder and keeps the error lines logged while it lives.
// One per test object, so that nothing is ever logged beside the executable.
class ErrorLog
{
public:
    ErrorLog()
    {
        ExeDir = m_dir.path();
        SetLogPageSink([this](const QString &line) {
            if (line.startsWith(QLatin1String("ERROR - ")))
                lines.append(line);
        });
    }
    ~ErrorLog() { SetLogPageSink({}); }

    // Lines logged under `label`, e.g. "RuntimeDir".
    qsizetype count(const QString &label) const
    {
        return lines.filter(QLatin1Char('-') + label + QLatin1Char(':')).size();
    }

    QStringList lines;

private:
    QTemporaryDir m_dir;
};
