#pragma once
#include <QString>

#include <functional>

// Where report lines go: standard output, or the running program.
class LineSink
{
public:
    virtual ~LineSink() = default;
    // Hands one line on; false when it could not (the sink has said why). A sink that
    // waits for its reader may take the line in and settle it later.
    virtual bool deliver(const QString &eventId, const QString &line) = 0;
    // Calls `done` once every line taken in so far is settled: handed on or given up.
    virtual void whenSettled(std::function<void()> done) { done(); }
    // Whether a line taken in was given up later (the sink has said why).
    virtual bool gaveUpSome() const { return false; }
};
