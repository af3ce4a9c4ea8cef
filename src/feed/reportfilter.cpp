#include "feed/reportfilter.h"

bool ReportFilter::admit(const Telegram &telegram)
{
    // Unit separators keep "1"+"23" apart from "12"+"3".
    const QString key = telegram.EventID + QChar(0x1f) + telegram.Serial + QChar(0x1f) + telegram.InfoType;
    const auto seen = m_warningForwarded.find(key);
    if (seen != m_warningForwarded.end()) {
        if (seen.value() || !telegram.isWarning())
            return false;
        seen.value() = true;
        return true;
    }
    m_warningForwarded.insert(key, telegram.isWarning());
    m_order.enqueue(key);
    if (m_order.size() > m_memory)
        m_warningForwarded.remove(m_order.dequeue());
    return true;
}
