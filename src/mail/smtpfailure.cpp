/*
 * Turns SMTP replies and error texts into MailFailure values, and turns a failure or a test send's
 * outcome into the line shown to the user. RefusalFailure sorts a reply by its class.
 * FailureReason is what OutcomeText falls back to for a failed result.
 */
#include "smtpfailure.h"

MailFailure RefusalFailure(const SmtpReply &reply, MailFailure::Stage stage)
{
    // Only a 4xx counts as transient. A 5xx, or any other code such as 0 for a malformed reply,
    // counts as permanent: 452 gives Transient, 550 gives Permanent.
    const bool transient = reply.code >= 400 && reply.code < 500;
    return {reply.text(), transient ? MailFailure::Kind::Transient : MailFailure::Kind::Permanent, stage};
}

MailFailure TransientFailure(const QString &text, MailFailure::Stage stage)
{
    return {text, MailFailure::Kind::Transient, stage};
}

MailFailure PermanentFailure(const QString &text)
{
    return {text, MailFailure::Kind::Permanent, MailFailure::Stage::Other};
}

QString FailureReason(const MailFailure &failure)
{
    // A certificate failure is named before the stage is looked at. A failure of stage Other falls
    // through to its own text, such as the "Unexpected reply: ..." line of a stray reply.
    if (failure.kind == MailFailure::Kind::Certificate)
        return QStringLiteral("証明書を確認できません");
    switch (failure.stage) {
    case MailFailure::Stage::Connect: return QStringLiteral("接続できません");
    case MailFailure::Stage::Reply: return QStringLiteral("応答がありません");
    case MailFailure::Stage::Login: return QStringLiteral("ログインが拒否されました");
    case MailFailure::Stage::Sender: return QStringLiteral("送信者が拒否されました");
    case MailFailure::Stage::Recipient: return QStringLiteral("宛先が拒否されました");
    case MailFailure::Stage::Other: break;
    }
    return failure.text;
}

QString OutcomeText(const TMailOutcome &outcome, const QTime &at)
{
    const QString time = at.toString(QStringLiteral("HH:mm:ss"));
    switch (outcome.result) {
    case TMailOutcome::Result::Sent: return QStringLiteral("送信しました (%1)").arg(time);
    case TMailOutcome::Result::Logged: return QStringLiteral("ログに書きました (%1)").arg(time);
    case TMailOutcome::Result::Failed: break;
    }
    return QStringLiteral("送信できません: ") + FailureReason(outcome.failure);
}
