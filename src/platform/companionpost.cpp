/*
 * Opens a fresh channel, writes one record and returns without waiting for acknowledgment.
 */
#include "companionpost.h"
#include "companionchannel.h"

bool PostCompanionMessage(quint32 message, qint32 wParam, qint32 lParam, QString *error)
{
    CompanionChannel channel;
    return channel.open(error) && channel.write(CompanionRecord{message, wParam, lParam}, error);
}
