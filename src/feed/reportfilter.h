#pragma once
#include "feed/telegram.h"

#include <QHash>
#include <QQueue>
#include <QString>

// One report, one line. Telegrams with the same EventID, Serial and InfoType are one
// report (the forecast and ground-motion telegrams of one update share the Serial):
// the first is forwarded; a warning telegram of that report is forwarded too when only
// a forecast went before it, since it carries the warning areas; other repeats are
// dropped. Only the most recent reports are remembered.
class ReportFilter
{
public:
    explicit ReportFilter(int memory = 512) : m_memory(memory) {}

    // Whether this telegram is to be forwarded; remembers it.
    bool admit(const Telegram &telegram);

private:
    int m_memory;
    QHash<QString, bool> m_warningForwarded;  // by report key
    QQueue<QString> m_order;                  // keys, oldest first
};
