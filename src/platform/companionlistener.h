#pragma once
#include "companionrecord.h"
#include "uniquefd.h"

#include "common/repeatedcomplaint.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CompanionConnection;
class QSocketNotifier;

// The main window's end of the companion link: listens on the companion socket and
// hands each record to the event loop, like a posted window message. Once the slots
// connected to messageReceived have returned for a record, the same 12 bytes are
// written back to its sender as the acknowledgment (as SendMessage returns after
// handling); senders may wait for it or ignore it. A Received record that arrives while
// another waits to be handled, with nothing queued after it, joins that one: one reading
// pass serves both, and both are acknowledged after it.
class CompanionListener : public QObject
{
    Q_OBJECT
public:
    // Senders kept at once; beyond it the one idle longest is closed.
    static constexpr int MaxConnections = 64;
    // Records read from one sender per turn of the event loop, so that a flood can
    // neither starve the other senders nor pile up in memory.
    static constexpr int RecordsPerTurn = 64;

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
    // Emitted from the event loop, one per record (folded Received records aside), in the
    // order the records arrived.
    void messageReceived(quint32 message, qint32 wParam, qint32 lParam);

private:
    // Acknowledgments owed once a queued record has been handled: its own, and those of the
    // Received records folded into it.
    using Owed = QList<std::pair<QPointer<CompanionConnection>, CompanionRecord>>;

    void acceptPending();
    void acceptBatch();
    bool shedWaitingSender();
    void adopt(UniqueFd fd);
    void queue(CompanionConnection *from, const CompanionRecord &record);
    void deliver(quint32 message, qint32 wParam, qint32 lParam);
    bool isOwnSocketFile() const;

    UniqueFd m_socket;
    UniqueFd m_reserve;  // given up to accept and close a sender when descriptors run out
    QSocketNotifier *m_notifier = nullptr;
    QList<CompanionConnection *> m_connections;  // least recently active first
    std::shared_ptr<Owed> m_foldInto;  // the queued Received that the next one joins; null when none may
    RepeatedComplaint m_refusedSenders{QStringLiteral("CompanionListener.Accept")};
    RepeatedComplaint m_badSenders{QStringLiteral("CompanionListener.Read")};
    bool m_shortOfDescriptors = false;
    bool m_capReached = false;
    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
