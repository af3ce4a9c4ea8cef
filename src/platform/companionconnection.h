#pragma once
#include "companionrecord.h"
#include "uniquefd.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

class RepeatedComplaint;

// One accepted sender on the companion socket. Splits its bytes into records, and
// writes an acknowledgment back for each record once the program has handled it.
// Stops reading at the first garbled record, or when the sender stops mid-record or
// closes its end; closes once every record received has been acknowledged. Its
// complaints go through the listener's, which all senders share.
class CompanionConnection : public QObject
{
    Q_OBJECT
public:
    CompanionConnection(UniqueFd fd, RepeatedComplaint &complaints, QObject *parent);

    // Takes in what has arrived, at most CompanionListener::RecordsPerTurn records; the
    // notifier calls again in the next turn of the event loop for the rest.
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
    RepeatedComplaint &m_complaints;
    QSocketNotifier m_notifier;
    QByteArray m_pending;  // less than one record
    int m_unhandled = 0;
    bool m_finished = false;
};
