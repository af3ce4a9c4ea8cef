#pragma once
#include "smtpreply.h"

#include "common/mailoutcome.h"

#include <QTime>

// A reply that refuses its command: a 4xx may pass on another attempt, anything else will not.
MailFailure RefusalFailure(const SmtpReply &reply, MailFailure::Stage stage = MailFailure::Stage::Other);
MailFailure TransientFailure(const QString &text, MailFailure::Stage stage = MailFailure::Stage::Other);
MailFailure PermanentFailure(const QString &text);

// The reason shown to the user: in Japanese where the failure is one we name, else the
// error line itself.
QString FailureReason(const MailFailure &failure);
// The test send's status line for an outcome at the time `at`.
QString OutcomeText(const TMailOutcome &outcome, const QTime &at);
