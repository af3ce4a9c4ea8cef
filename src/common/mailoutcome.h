#pragma once
#include <QDateTime>
#include <QString>

// Why a mail did not go out, as far as another attempt and the user care.
struct MailFailure
{
    // What another attempt may do: a transient failure may pass; a permanent one will not
    // on that account; a certificate that fails verification is never retried.
    enum class Kind { Transient, Permanent, Certificate };
    // Where it failed, for the reason shown to the user.
    enum class Stage { Connect, Reply, Login, Sender, Recipient, Other };

    QString text;  // the error line
    Kind kind = Kind::Permanent;
    Stage stage = Stage::Other;
};

// What became of one mail.
struct TMailOutcome
{
    enum class Result { Sent, Logged, Failed };
    Result result = Result::Failed;
    MailFailure failure;  // Failed: why
};

// What the tray tells of the mail: an account delivered, passed or failed its login check,
// or a mail was given up.
struct DeliveryEvent
{
    enum class What { Sent, CheckPassed, CheckFailed, GaveUp };
    What what = What::Sent;
    QString account;      // the account's name; GaveUp: the account the mail was for
    MailFailure failure;  // CheckFailed, GaveUp: why
    QDateTime at;
};
