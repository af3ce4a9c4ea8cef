#pragma once
#include "linesink.h"

// --print: each line on standard output, one a line, at once.
class PrintSink : public LineSink
{
public:
    bool deliver(const QString &eventId, const QString &line) override;
};
