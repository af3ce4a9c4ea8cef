#pragma once
#include <QtGlobal>

// The pause before trying again (a feeder's connection, the relay's feeder child): 1 s
// doubling up to 60 s, each pause shifted by up to 20 % either way so that many feeders do
// not return at the same moment. Something that stood for 60 s starts the series again.
class Backoff
{
public:
    // The next pause in milliseconds; never under floorSeconds.
    qint64 next(int floorSeconds = 0);
    // What was tried has ended after standing for livedMs.
    void ended(qint64 livedMs);

private:
    int m_seconds = 1;
};
