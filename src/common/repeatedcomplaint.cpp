/*
 * Limits how often one kind of complaint reaches the log. report counts each text and keeps the
 * latest, and tell writes one line with that count and restarts the interval clock. A single-shot
 * timer, started only when an event loop exists, writes what is held once the interval ends, and
 * the destructor writes the rest.
 */
#include "repeatedcomplaint.h"
#include "guarded.h"

#include <QAbstractEventDispatcher>

RepeatedComplaint::RepeatedComplaint(QString label, std::chrono::milliseconds interval)
    : m_label(std::move(label)), m_interval(interval)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Guarded(m_label, [this] { tell(); }); });
}

RepeatedComplaint::~RepeatedComplaint()
{
    Guarded(m_label, [this] { tell(); });
}

void RepeatedComplaint::report(const QString &text)
{
    m_latest = text;
    ++m_held;
    if (m_timer.isActive())
        return;
    // Time still to wait; before the first line it is 0, so that complaint is told at once. E.g.
    // 60000 ms interval, 45000 ms since the last line: the timer runs 15000 ms.
    const qint64 left = m_sinceLine.isValid() ? m_interval.count() - m_sinceLine.elapsed() : 0;
    if (left <= 0)
        return tell();
    // Without an event loop (a command-line tool) the count waits for the next complaint or the end.
    if (QAbstractEventDispatcher::instance())
        m_timer.start(std::chrono::milliseconds(left));
}

void RepeatedComplaint::tell()
{
    if (m_held == 0)
        return;
    LogFailure(m_label, m_held == 1 ? m_latest
                                    : QStringLiteral("%1 (repeated %2 times since the last line)").arg(m_latest).arg(m_held));
    m_held = 0;
    m_latest.clear();
    m_sinceLine.start();
}
