#include "report/reportpath.h"
#include "report/intake.h"
#include "report/reportsettings.h"
#include "common/guarded.h"
#include "common/log.h"
#include "common/loglabels.h"

TReportPath::TReportPath(TMailQueue &queue) : MailQueue(queue)
{
}

void TReportPath::SetSettings(const TReportSettings *settings)
{
    FSettings = settings;
}

void TReportPath::AddInfo(const QString &Text)
{
    if (Text.isEmpty())
        return;
    AppendLogPage(Text);
    Guarded(LogLabel::AddInfo, [&] {
        const QString key = ReportKey(Text);
        if (key.isEmpty())
            return;
        FileReport(InfoList, key, Text);
        if (FSettings && FSettings->SendEachSelected())
            SendEach(Text);
    });
}

void TReportPath::SendEach(const QString &Text)
{
    if (Text.isEmpty())
        return;
    Guarded(LogLabel::SendEach, [&] {
        auto mail = NewMail();
        if (mail && MakeSubjectBody(Text, *mail))
            Queue(std::move(mail));
    });
}

bool TReportPath::MakeSubjectBody(const QString &Text, TMailContent &Mail)
{
    return FSettings
           && ::MakeSubjectBody(Text, Conditions.InForce(), FSettings->MailFormat(), ComposeState, FClock(), Mail);
}

void TReportPath::SetClock(std::function<QDateTime()> clock)
{
    FClock = std::move(clock);
}

std::unique_ptr<TMailContent> TReportPath::NewMail() const
{
    if (!FSettings)
        return nullptr;
    auto account = std::make_unique<TAccount>();
    QStringList addresses;
    FSettings->SetPara(*account, addresses);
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

void TReportPath::SetAreaCode(const QString &code)
{
    ComposeState.AreaCode = code;
}
