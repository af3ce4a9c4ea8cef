/*
 * Keeps two trouble lines, one for delivery and one for the sources, and builds the tray's warning
 * text and tooltip from them. Delivery keeps a failure list per account, and its newest line
 * becomes the delivery trouble. SetTrouble logs each change and emits message only when a
 * condition goes from empty to set. Every call of Delivery or Sources emits changed.
 */
#include "traystate.h"
#include "common/log.h"
#include "common/loglabels.h"
#include "mail/smtpfailure.h"

namespace {

QString successLine(const DeliveryEvent &event)
{
    const QString what = event.what == DeliveryEvent::What::Sent ? QStringLiteral("最後の送信") : QStringLiteral("最後の確認");
    return QStringLiteral("%1: %2 (%3)").arg(what, event.at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), event.account);
}

} // namespace

TTrayState::TTrayState(const QString &title, QObject *parent) : QObject(parent), FTitle(title)
{
}

void TTrayState::Delivery(const DeliveryEvent &event)
{
    // Every event of an account first drops that account's earlier failure, so an account is
    // listed at most once and a success clears it.
    FFailing.removeIf([&event](const auto &failing) { return failing.first == event.account; });
    switch (event.what) {
    case DeliveryEvent::What::Sent:
    case DeliveryEvent::What::CheckPassed:
        FLastSuccess = event;
        break;
    case DeliveryEvent::What::CheckFailed:
    case DeliveryEvent::What::GaveUp:
        FFailing.append({event.account, QStringLiteral("送信できません: %1: %2").arg(event.account, FailureReason(event.failure))});
        break;
    }
    // The newest failure is shown: if A and then B fail and B then succeeds, B is removed and the
    // line falls back to A's.
    SetTrouble(FDelivery, FFailing.isEmpty() ? QString() : FFailing.last().second);
    emit changed();
}

void TTrayState::Sources(const QString &line)
{
    SetTrouble(FSources, line);
    emit changed();
}

void TTrayState::SetTrouble(QString &condition, const QString &line)
{
    if (line == condition)
        return;
    // Only a start from no trouble sends a tray message; in the example above, A's line replacing
    // B's is only logged.
    const bool began = condition.isEmpty();
    condition = line;
    const QString text = WarningText();
    LogInfo(LogLabel::MainTrayState, text.isEmpty() ? QStringLiteral("no warning")
                                                    : QStringLiteral("warning: ") + text.split(QLatin1Char('\n')).join(QStringLiteral(" / ")));
    if (began)
        emit message(line);
}

QString TTrayState::WarningText() const
{
    QStringList lines;
    for (const QString &line : {FDelivery, FSources}) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString TTrayState::ToolTip() const
{
    QStringList lines{FTitle};
    // Trouble lines sit between the title and the last success.
    if (Warning())
        lines.append(WarningText());
    if (FLastSuccess)
        lines.append(successLine(*FLastSuccess));
    return lines.join(QLatin1Char('\n'));
}
