#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// The ids of the latest messages a service sent, to drop a message delivered twice before
// it is read. Holds the newest `capacity` ids only.
class RecentIds
{
public:
    explicit RecentIds(int capacity = 512) : m_capacity(capacity) {}

    // True when id was seen already; otherwise remembers it.
    bool seen(const QString &id);

private:
    int m_capacity;
    QSet<QString> m_ids;
    QStringList m_order;
};
