#pragma once
#include "feed/telegram.h"

#include <QHash>
#include <QQueue>
#include <QSet>
#include <QString>

#include <algorithm>
#include <array>

// One report, one line, whichever source brings it. A report is its EventID, family,
// Serial and whether it cancels: JMA counts warnings apart from forecast updates, and
// the forecast and ground-motion telegrams of one update share its Serial. Within a
// family, a Serial below the newest one forwarded for the earthquake comes too late.
// Only the most recent earthquakes are remembered.
class ReportFilter
{
public:
    explicit ReportFilter(int earthquakes = 64) : m_memory(std::max(1, earthquakes)) {}

    struct Verdict
    {
        enum Kind { New, Repeat, Late };
        Kind What = New;
        QString Newest;  // Late: the newest Serial forwarded in the report's family
    };

    // What the report is to this feed; a new one is remembered.
    Verdict admit(const Telegram &telegram);

private:
    struct Family
    {
        qint64 Newest = -1;
        QString NewestText;
        QSet<QString> Reports;  // Serial, and "x" after it for a cancel
    };
    using Earthquake = std::array<Family, 2>;

    int m_memory;
    QHash<QString, Earthquake> m_earthquakes;  // by EventID
    QQueue<QString> m_order;                   // EventIDs, oldest first
};
