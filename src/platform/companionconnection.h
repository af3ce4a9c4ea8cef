#pragma once
#include "uniquefd.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

// One accepted sender on the companion socket. Splits its bytes into records and
// closes itself on the first garbled one, or when the sender stops mid-record.
class CompanionConnection : public QObject
{
    Q_OBJECT
public:
    CompanionConnection(UniqueFd fd, QObject *parent);

    // Takes in everything that has arrived so far.
    void readAvailable();

signals:
    void recordReceived(quint32 message, qint32 wParam, qint32 lParam);
    void closed();

private:
    bool takeRecords();
    void close();

    UniqueFd m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_pending;  // less than one record
};
