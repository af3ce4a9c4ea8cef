#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One entry of the recipient list: the address and its check mark.
struct TRecipient
{
    QString Address;
    bool Checked = true;
};

// The checked addresses in list order; with notSendToSelf the sender's own address
// (same characters, same letter case) is left out.
QStringList CheckedAddresses(const QList<TRecipient> &recipients, bool notSendToSelf,
                             const QString &fromAddress);
