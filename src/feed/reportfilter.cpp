/*
 * Remembers, per earthquake and family, which reports have passed and the highest numeric Serial,
 * and judges each report against them.
 */
#include "feed/reportfilter.h"

ReportFilter::Verdict ReportFilter::admit(const Telegram &telegram)
{
    auto earthquake = m_earthquakes.find(telegram.EventID);
    if (earthquake == m_earthquakes.end()) {
        earthquake = m_earthquakes.insert(telegram.EventID, Earthquake());
        m_order.enqueue(telegram.EventID);
        if (m_order.size() > m_memory) {
            m_earthquakes.remove(m_order.dequeue());
            // Removal can invalidate QHash iterators, so the new entry is looked up again.
            earthquake = m_earthquakes.find(telegram.EventID);
        }
    }
    Family &family = (*earthquake)[telegram.family() == ReportFamily::Warning ? 1 : 0];
    // A cancel gets an "x" so that it is told apart from the report with the same Serial: "3" and
    // then "3x" are both New.
    const QString report = telegram.Serial + (telegram.isCancel() ? QStringLiteral("x") : QString());
    if (family.Reports.contains(report))
        return {Verdict::Repeat, QString()};
    // A Serial that is no number cannot be placed, only told apart.
    bool numbered = false;
    const qint64 serial = telegram.Serial.toLongLong(&numbered);
    // After Serial 5 has been forwarded, 3 is Late with "5". An equal Serial that is no repeat,
    // such as a cancel, passes.
    if (numbered && serial < family.Newest)
        return {Verdict::Late, family.NewestText};
    if (numbered && serial > family.Newest) {
        family.Newest = serial;
        family.NewestText = telegram.Serial;
    }
    family.Reports.insert(report);
    return {Verdict::New, QString()};
}
