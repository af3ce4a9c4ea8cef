/*
 * next returns the current base pause times a random factor from 0.8 to 1.2, then doubles the base
 * up to 60 s. ended resets the base to 1 s only after a run of at least 60 s.
 */
#include "backoff.h"

#include <QRandomGenerator>

namespace {

constexpr int LongestSeconds = 60;
constexpr qint64 StoodMs = 60 * 1000;

} // namespace

qint64 Backoff::next(int floorSeconds)
{
    const double jitter = 0.8 + 0.4 * QRandomGenerator::global()->generateDouble();
    // For example, a base of 4 s and a factor of 1.1 give 4400 ms, and the base becomes 8 s.
    const qint64 pause = qint64(m_seconds * 1000 * jitter);
    m_seconds = qMin(m_seconds * 2, LongestSeconds);
    return qMax(pause, qint64(floorSeconds) * 1000);
}

void Backoff::ended(qint64 livedMs)
{
    if (livedMs >= StoodMs)
        m_seconds = 1;
}
