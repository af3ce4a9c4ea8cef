#pragma once
#include "uniquefd.h"

#include <QList>
#include <QObject>
#include <QString>

class CompanionConnection;
class QSocketNotifier;
struct CompanionRecord;

// The main window's end of the companion link: listens on the companion socket and
// hands each record to the event loop, like a posted window message. Once the slots
// connected to messageReceived have returned for a record, the same 12 bytes are
// written back to its sender as the acknowledgment (as SendMessage returns after
// handling); senders may wait for it or ignore it.
class CompanionListener : public QObject
{
    Q_OBJECT
public:
    // Senders kept at once; beyond it the one idle longest is closed.
    static constexpr int MaxConnections = 64;

    explicit CompanionListener(QObject *parent = nullptr);
    ~CompanionListener() override;

    // False, with one error-log line, when the runtime folder is refused or another
    // running program already listens on the socket. A socket file left by a killed
    // program is replaced.
    bool listen();

    // Queues a message for this window itself, as a window posting to its own handle
    // does; works whether or not this listener got the socket (a debug instance).
    void post(quint32 message, qint32 wParam, qint32 lParam);

signals:
    // Emitted from the event loop, one per record, in the order the records arrived.
    void messageReceived(quint32 message, qint32 wParam, qint32 lParam);

private:
    void acceptPending();
    void acceptAll();
    bool shedWaitingSender();
    void adopt(UniqueFd fd);
    void queue(CompanionConnection *from, const CompanionRecord &record);
    void deliver(quint32 message, qint32 wParam, qint32 lParam);
    bool isOwnSocketFile() const;

    UniqueFd m_socket;
    UniqueFd m_reserve;  // given up to accept and close a sender when descriptors run out
    QSocketNotifier *m_notifier = nullptr;
    QList<CompanionConnection *> m_connections;  // least recently active first
    bool m_shortOfDescriptors = false;
    bool m_capReached = false;
    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
