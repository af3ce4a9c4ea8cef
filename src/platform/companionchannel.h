#pragma once
#include "companionrecord.h"
#include "uniquefd.h"

#include <QByteArray>
#include <QString>

// A sender's connection to the running program's companion socket. Records go out in
// the order written; the program writes each one back once it has handled it, which
// waitAcknowledged() waits for. Failures return false with a one-line reason in
// `error` ("not running" when nobody listens on the socket).
class CompanionChannel
{
public:
    bool open(QString *error);
    bool isOpen() const { return m_fd.isValid(); }
    // Whether the last open() found nobody listening on the socket.
    bool notRunning() const { return m_notRunning; }

    bool write(const CompanionRecord &record, QString *error);

    // Waits until every record written so far has been acknowledged, at most
    // `timeoutMs` in all.
    bool waitAcknowledged(int timeoutMs, QString *error);

    // Without waiting: takes the acknowledgments that have arrived. False when the
    // connection has ended or answered wrongly.
    bool takeAcknowledgments(QString *error);
    bool acknowledged() const { return m_unacknowledged.isEmpty(); }
    // The connection, for a notifier; -1 while closed.
    int descriptor() const { return m_fd.get(); }

private:
    bool fail(QString *error, const QString &text);

    UniqueFd m_fd;
    bool m_notRunning = false;
    QString m_path;
    QByteArray m_unacknowledged;  // the records written and not yet written back
    QByteArray m_received;        // less than one acknowledgment
};
