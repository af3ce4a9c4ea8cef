#pragma once
#include "common/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What goes into one message besides the account's sender identity.
struct MailMessageInput
{
    QStringList to;
    bool hideRecipients = false;  // To: undisclosed-recipients:;
    QString subject;
    QString body;
    QDateTime date;
    QByteArray messageId;  // with its angle brackets
};

// The plain-text message as it goes on the wire (before dot-stuffing): headers in the
// account's charset, body in 8bit or Base64, CR LF line ends throughout.
QByteArray buildMailMessage(const TAccount &account, const MailMessageInput &input);

// "<unique@domain of fromAddress>", the host name standing in for a missing domain.
QByteArray newMessageId(const QString &fromAddress);

// Fails when an address holds CR, LF or NUL, which would let it inject SMTP commands, and
// when the sender address is not one "@" between a local part and a domain, without
// blanks, "<" or ">".
void checkMailAddresses(const QString &fromAddress, const QStringList &to);
