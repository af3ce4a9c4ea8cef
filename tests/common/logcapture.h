#pragma once
#include "common/globals.h"
#include "common/log.h"

#include <QStringList>
#include <QTemporaryDir>

// Points ExeDir at a fresh folder and collects the log-page lines while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        ExeDir = dir.path();
        SetLogPageSink([this](const QString &line) { pageLines.append(line); });
    }
    ~LogCapture() { SetLogPageSink({}); }

    QStringList errorLines() const { return pageLines.filter(QStringLiteral("ERROR - ")); }

    QTemporaryDir dir;
    QStringList pageLines;
};
