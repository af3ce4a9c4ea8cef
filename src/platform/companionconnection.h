#pragma once
#include "companionrecord.h"
#include "uniquefd.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

// One accepted sender on the companion socket. Splits its bytes into records, and
// writes an acknowledgment back for each record once the program has handled it.
// Stops reading at the first garbled record, or when the sender stops mid-record or
// closes its end; closes once every record received has been acknowledged.
class CompanionConnection : public QObject
{
    Q_OBJECT
public:
    CompanionConnection(UniqueFd fd, QObject *parent);

    // Takes in everything that has arrived so far.
    void readAvailable();

    // Writes the record back without waiting. A sender that does not read must never
    // hold up the program: when its socket buffer is full, the acknowledgment is dropped.
    void acknowledge(const CompanionRecord &record);

    // Whether no record of this sender is still waiting to be handled.
    bool isIdle() const { return m_unhandled == 0; }

    void close();

signals:
    void recordReceived(const CompanionRecord &record);
    void closed();

private:
    bool takeRecords();
    void finish();

    UniqueFd m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_pending;  // less than one record
    int m_unhandled = 0;
    bool m_finished = false;
};
