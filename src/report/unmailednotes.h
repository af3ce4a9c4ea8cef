#pragma once
#include "report/reportsettings.h"

#include <QMultiHash>
#include <QString>

// Why a mail could not be addressed, for the user; empty for Addressed and Unread (a failure
// to read has its own error line).
QString UnaddressedReason(TAddressing why);

// What the info log says about reports that find no account or no recipient: each reason
// once per series, so that a series of reports does not repeat it line after line. A series
// is one earthquake's reports, until the send conditions restart.
class TUnmailedNotes
{
public:
    // The line to log for a report of earthquake eventId not mailed for why; empty when it
    // was said in this series already or there is nothing to say.
    QString Note(const QString &eventId, TAddressing why);
    void Restart();

private:
    QMultiHash<QString, TAddressing> FSaid;  // reasons said, by earthquake ID
};
