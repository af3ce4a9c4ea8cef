/*
 * Takes report lines from a reading pass and files each under its earthquake key in InfoList. It
 * can also mail each one: NewMail addresses a mail from the settings, MakeSubjectBody decides and
 * composes it from the condition set in force and ComposeState, and Queue appends it to the shared
 * mail queue. Nothing is addressed or mailed until SetSettings supplies settings, because NewMail
 * and MakeSubjectBody give up without them. The queue is held by reference, so it must outlive
 * this object.
 */
#include "report/reportpath.h"
#include "report/intake.h"
#include "report/reportsettings.h"
#include "common/eqinfo.h"
#include "common/guarded.h"
#include "common/log.h"
#include "common/loglabels.h"

#include <algorithm>

TReportPath::TReportPath(TMailQueue &queue) : MailQueue(queue)
{
}

void TReportPath::SetSettings(const TReportSettings *settings)
{
    FSettings = settings;
}

void TReportPath::AddInfo(const QString &Text)
{
    // Empty lines are neither logged nor filed.
    if (Text.isEmpty())
        return;
    AppendLogPage(Text);
    Guarded(LogLabel::AddInfo, [&] {
        const QString key = ReportKey(Text);
        if (key.isEmpty())
            return;
        // Checked before FileReport files the key, so the report's own filing does not make its
        // earthquake look already seen.
        const bool newEarthquake = std::none_of(InfoList.cbegin(), InfoList.cend(),
                                                [&key](const TInfoRec &rec) { return rec.ID == key; });
        FileReport(InfoList, key, Text);
        // The handler gets the account a mail would use. It runs only when addressing succeeds,
        // and whether or not SendEach later mails this report.
        if (newEarthquake && FOnNewEarthquake) {
            const TNewMail made = NewMail();
            if (made.mail)
                FOnNewEarthquake(*made.mail->Account);
        }
        if (FSettings && FSettings->SendEachSelected())
            SendEach(Text);
    });
}

void TReportPath::SendEach(const QString &Text)
{
    if (Text.isEmpty())
        return;
    Guarded(LogLabel::SendEach, [&] {
        TNewMail made = NewMail();
        // Without an address the reason is logged at most once per earthquake and reason, with
        // item 1 of the parsed report serving as the earthquake ID.
        if (!made.mail) {
            const QString note = FUnmailed.Note(TextToEqInfo(Text)->Items[1], made.why);
            if (!note.isEmpty())
                LogInfo(LogLabel::SendEach, note);
            return;
        }
        // Retries count from the reading pass that brought the report; after half of that
        // time a mail that still fails for now goes by the fallback accounts too.
        const std::chrono::milliseconds retry = std::chrono::seconds(FSettings->RetrySeconds());
        made.mail->Deadline = QDeadlineTimer(retry);
        made.mail->FallbackAt = QDeadlineTimer(retry / 2);
        made.mail->Fallbacks = FSettings->FallbackAccounts();
        // On a false result the mail is not queued and is freed along with made.
        if (MakeSubjectBody(Text, *made.mail))
            Queue(std::move(made.mail));
    });
}

bool TReportPath::MakeSubjectBody(const QString &Text, TMailContent &Mail)
{
    // Without settings nothing is composed and the result is false; the body is stamped with
    // FClock's time.
    return FSettings
           && ::MakeSubjectBody(Text, Conditions.InForce(), FSettings->MailFormat(), ComposeState, FClock(), Mail);
}

void TReportPath::SetNewEarthquakeHandler(std::function<void(const TAccount &)> handler)
{
    FOnNewEarthquake = std::move(handler);
}

void TReportPath::SetClock(std::function<QDateTime()> clock)
{
    FClock = std::move(clock);
}

TNewMail TReportPath::NewMail() const
{
    if (!FSettings)
        return {};
    auto account = std::make_unique<TAccount>();
    QStringList addresses;
    const TAddressing addressing = FSettings->SetPara(*account, addresses);
    if (addressing != TAddressing::Addressed)
        return {nullptr, addressing};
    // The sender drops a mail without an account name, so none is made.
    if (account->Name.isEmpty() || account->Server.isEmpty())
        return {nullptr, TAddressing::NoAccount};
    auto mail = std::make_unique<TMailContent>();
    mail->Account = std::move(account);
    mail->AddressList = addresses;
    mail->HideRecipients = FSettings->HideRecipients();
    return {std::move(mail), TAddressing::Addressed};
}

void TReportPath::Queue(std::unique_ptr<TMailContent> mail)
{
    MailQueue.push_back(std::move(mail));
}

void TReportPath::RestartSendConditions()
{
    ComposeState.AlreadySent = false;
    FUnmailed.Restart();
}

void TReportPath::PopupCondition(quint32 wParam, quint32 lParam)
{
    Conditions.PopupCondition(wParam, lParam);
}

void TReportPath::SetAreaCode(const QString &code)
{
    ComposeState.AreaCode = code;
}
