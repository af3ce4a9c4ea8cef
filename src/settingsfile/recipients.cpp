/*
 * Builds the send list from the recipients: only checked entries, in list order, with an exact
 * match of the sender's address dropped when notSendToSelf is set.
 */
#include "recipients.h"

QStringList CheckedAddresses(const QList<TRecipient> &recipients, bool notSendToSelf,
                             const QString &fromAddress)
{
    QStringList addresses;
    for (const TRecipient &r : recipients) {
        if (!r.Checked)
            continue;
        if (notSendToSelf && r.Address == fromAddress)
            continue;
        addresses.append(r.Address);
    }
    return addresses;
}
