#include "report/reportpath.h"
#include "report/intake.h"
#include "report/reportsettings.h"
#include "common/guarded.h"
#include "common/log.h"

TReportPath::TReportPath(const TReportSettings &settings, TMailQueue &queue)
    : FSettings(settings), MailQueue(queue)
{
}

void TReportPath::AddInfo(const QString &Text)
{
    if (Text.isEmpty())
        return;
    AppendLogPage(Text);
    Guarded(QStringLiteral("TSendMailForm.AddInfo"), [&] {
        const QString key = ReportKey(Text);
        if (key.isEmpty())
            return;
        FileReport(InfoList, key, Text);
        if (FSettings.SendEachSelected())
            SendEach(Text);
    });
}

void TReportPath::SendEach(const QString &Text)
{
    if (Text.isEmpty())
        return;
    Guarded(QStringLiteral("TSendMailForm.SendEach"), [&] {
        auto mail = NewMail();
        if (mail && MakeSubjectBody(Text, *mail))
            Queue(std::move(mail));
    });
}

bool TReportPath::MakeSubjectBody(const QString &Text, TMailContent &Mail)
{
    return ::MakeSubjectBody(Text, FSettings.ConditionView(), FSettings.MailFormat(), ComposeState,
                             FClock(), Mail);
}

void TReportPath::SetClock(std::function<QDateTime()> clock)
{
    FClock = std::move(clock);
}

std::unique_ptr<TMailContent> TReportPath::NewMail() const
{
    auto account = std::make_unique<TAccount>();
    QStringList addresses;
    FSettings.SetPara(*account, addresses);
    if (addresses.isEmpty() || account->Server.isEmpty())
        return nullptr;
    auto mail = std::make_unique<TMailContent>();
    mail->Account = std::move(account);
    mail->AddressList = addresses;
    return mail;
}

void TReportPath::Queue(std::unique_ptr<TMailContent> mail)
{
    MailQueue.push_back(std::move(mail));
}

void TReportPath::RestartSendConditions()
{
    ComposeState.AlreadySent = false;
}

void TReportPath::PopupCondition(quint32 wParam, quint32 lParam)
{
    Conditions.PopupCondition(wParam, lParam);
}
