/*
 * Remembers ids in arrival order; past capacity, the oldest is forgotten.
 */
#include "recentids.h"

bool RecentIds::seen(const QString &id)
{
    if (m_ids.contains(id))
        return true;
    m_ids.insert(id);
    m_order.append(id);
    if (m_order.size() > m_capacity)
        m_ids.remove(m_order.takeFirst());
    return false;
}
