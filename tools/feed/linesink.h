#pragma once
#include <QString>

// Where report lines go: standard output, or the running program.
class LineSink
{
public:
    virtual ~LineSink() = default;
    // Hands one line on; false when it could not (the sink has said why).
    virtual bool deliver(const QString &eventId, const QString &line) = 0;
};
