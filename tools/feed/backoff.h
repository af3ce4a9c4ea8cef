#pragma once
#include <QtGlobal>

// The pause before a source tries again: 1 s doubling up to 60 s, each pause shifted by up
// to 20 % either way so that many feeders do not return at the same moment. A connection
// that stood for 60 s starts the series again.
class Backoff
{
public:
    // The next pause in milliseconds; never under floorSeconds.
    qint64 next(int floorSeconds = 0);
    // A connection has ended after standing for livedMs.
    void ended(qint64 livedMs);

private:
    int m_seconds = 1;
};
