#pragma once
#include "common/mailoutcome.h"

#include <QStringList>

// "kind stage: text" of a failure, for tables of expected failures; empty for none.
inline QString describeFailure(const MailFailure &failure)
{
    if (failure.text.isEmpty())
        return QString();
    static const QStringList kinds{"Transient", "Permanent", "Certificate"};
    static const QStringList stages{"Connect", "Reply", "Login", "Sender", "Recipient", "Other"};
    return kinds[int(failure.kind)] + QLatin1Char(' ') + stages[int(failure.stage)] + QStringLiteral(": ") + failure.text;
}
