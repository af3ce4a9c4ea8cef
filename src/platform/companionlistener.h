#pragma once
#include "uniquefd.h"

#include <QObject>
#include <QString>

// The main window's end of the companion link: listens on the companion socket and
// hands each record to the event loop, like a posted window message.
class CompanionListener : public QObject
{
    Q_OBJECT
public:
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
    bool isOwnSocketFile() const;

    UniqueFd m_socket;
    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
