/*
 * The settings window holds the recipients, account, format, conditions, feed and log pages. It
 * answers the report path's questions by reading those pages live, so a report sees the controls'
 * current state and not a saved copy. ReadIni loads one TSettings into every page and WriteIni
 * collects it back; both do nothing without a settings file. The prompter, URL opener and close
 * query are replaceable hooks. The account page shares the prompter and calls back to have the
 * file written when it keeps a sign-in. Test sends build a mail through the report path and queue
 * it there, and the outcome is routed back to the recipients page.
 */
#include "sendmailform.h"
#include "settingsfile/oauthkeys.h"
#include "ui_sendmailform.h"
#include "common/failure.h"
#include "common/guarded.h"
#include "common/inifile.h"
#include "settings/feedstatus.h"
#include "settings/prompter.h"
#include "settingsfile/settingsfile.h"
#include "report/reportpath.h"
#include "common/loglabels.h"

#include "mail/smtpfailure.h"
#include "report/unmailednotes.h"

#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

TSendMailForm::TSendMailForm(TReportPath &reports, SmtpTranscript &transcript, TMemIniFile *settingsFile,
                             QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TSendMailForm), FReports(reports), IdLogFile1(transcript), FSettingsFile(settingsFile)
{
    ui->setupUi(this);
    // This must come before the fixed size below, which uses the minimumSizeHint the fitted fields
    // give.
    ui->AccountPage->FitFields();
    // The designed size, or larger where the font needs more room.
    setFixedSize(QSize(402, 401).expandedTo(minimumSizeHint()));
    setAttribute(Qt::WA_QuitOnClose, false);  // closing only hides the window
    // Defaults, so the account page always has a prompter and an opener; this opener opens nothing
    // and answers false.
    SetPrompter(std::make_unique<TDialogPrompter>(this));
    SetUrlOpener([](const QUrl &) { return false; });
    // The account page calls this to keep a sign-in. The whole window is stored into the file in
    // memory, then written to disk, and the file's name is returned; without a file it throws
    // Failure.
    ui->AccountPage->SetSettingsKeeper([this] {
        if (!FSettingsFile)
            throw Failure(QStringLiteral("The settings file could not be read: the sign-in cannot be kept."));
        WriteIni();
        FSettingsFile->UpdateFile();
        return FSettingsFile->FileName();
    });
    connect(ui->RecipientsPage, &TRecipientsPage::testSendClicked, this,
            GuardedSlot(LogLabel::Button9Click, this, &TSendMailForm::Button9Click));
    // Simulation, check-now and interval changes are only relayed outward.
    connect(ui->RecipientsPage, &TRecipientsPage::simulationClicked, this, &TSendMailForm::simulationRequested);
    connect(ui->AccountPage, &TAccountPage::checkNowClicked, this, &TSendMailForm::checkNowRequested);
    connect(ui->AccountPage, &TAccountPage::checkHoursChanged, this, &TSendMailForm::checkHoursChanged);
    // The conditions page works on the report path's own condition sets through this pointer.
    ui->ConditionsPage->SetConditionSets(&FReports.Conditions);
    ui->FeedPage->SetStatusFile(FeedStatusFile());
    connect(ui->FeedPage, &TFeedPage::changed, this, &TSendMailForm::feedChanged);
    connect(ui->FeedPage, &TFeedPage::areaChosen, this,
            GuardedSlot(LogLabel::FeedApply, this, &TSendMailForm::SetUserArea));
    // The window always opens on the first page.
    ui->PageControl1->setCurrentIndex(0);
}

TSendMailForm::~TSendMailForm() = default;

void TSendMailForm::SetPrompter(std::unique_ptr<TPrompter> prompter)
{
    FPrompter = std::move(prompter);
    ui->AccountPage->SetPrompter(FPrompter.get());
}

void TSendMailForm::SetUrlOpener(UrlOpener opener)
{
    ui->AccountPage->SetUrlOpener(std::move(opener));
}

void TSendMailForm::SetCloseQuery(std::function<bool(TPrompter &)> query)
{
    FCloseQuery = std::move(query);
}

void TSendMailForm::ReadIni()
{
    if (!FSettingsFile)
        return;
    // Read once and handed to every page, so all pages load from the same snapshot.
    const TSettings settings = ReadSettings(*FSettingsFile);
    ui->RecipientsPage->Load(settings);
    ui->AccountPage->Load(settings);
    ui->FormatPage->Load(settings);
    ui->ConditionsPage->Load(settings);
    // Selected after the account page's Load, which fills the accounts the index picks from.
    ui->AccountPage->SelectStoredAccount(settings.AccountIndex);
    ui->FeedPage->Load(settings.Feed);
    // An empty stored area leaves the report path's area as it was.
    if (!settings.Feed.Area.isEmpty())
        SetUserArea(settings.Feed.Area);
    // Emitted on every read, even when the feed settings are unchanged, so listeners pick them up
    // at start.
    emit feedChanged();
}

void TSendMailForm::WriteIni()
{
    if (!FSettingsFile)
        return;
    // Each page fills its part of a fresh TSettings, which then goes into the file in memory. It
    // reaches disk only when that file is updated, as the sign-in keeper does.
    TSettings settings;
    ui->RecipientsPage->Store(settings);
    ui->AccountPage->Store(settings);
    ui->ConditionsPage->Store(settings);
    ui->FormatPage->Store(settings);
    settings.Feed = ui->FeedPage->Settings();
    WriteSettings(*FSettingsFile, settings);
}

int TSendMailForm::CheckHours() const
{
    return ui->AccountPage->CheckHours();
}

void TSendMailForm::KeepRefreshToken(const TAccount &account, const QString &token)
{
    // The page's record is updated even without a file; in that case the disk copy stays as it
    // was.
    ui->AccountPage->KeepRefreshToken(account, token);
    if (FSettingsFile)
        StoreRefreshToken(*FSettingsFile, account, token);
}

QList<TAccount> TSendMailForm::AccountsToCheck() const
{
    return ui->AccountPage->AccountsToCheck();
}

TFeedSettings TSendMailForm::FeedSettings() const
{
    return ui->FeedPage->Settings();
}

void TSendMailForm::ShowFeederProblem(const QString &problem)
{
    ui->FeedPage->ShowFeederProblem(problem);
}

// The page's area is the user's until a companion sends its own.
void TSendMailForm::SetUserArea(const QString &code)
{
    FReports.SetAreaCode(code);
}

void TSendMailForm::ShowWarning(const QString &text)
{
    const QString title = QStringLiteral("Rumbla");
    // The title has one line, so a warning "a\nb" shows as "a / b" after the program's name.
    setWindowTitle(text.isEmpty() ? title : title + QStringLiteral(" - ") + text.split(QLatin1Char('\n')).join(QStringLiteral(" / ")));
}

void TSendMailForm::AppendLog(const QString &line)
{
    ui->LogPage->Append(line);
}

TAddressing TSendMailForm::SetPara(TAccount &account, QStringList &addressList) const
{
    // Checked before the guard, so an empty list answers NoRecipient without filling the account.
    const QList<TRecipient> recipients = ui->RecipientsPage->Recipients();
    if (recipients.isEmpty())
        return TAddressing::NoRecipient;
    // Unread is the fallback value handed to GuardedValue.
    return GuardedValue(LogLabel::SetPara, TAddressing::Unread, [&] {
        ui->AccountPage->FillAccount(account);
        // NotSendToSelf and the sender's address are passed so that the sender can be left out of
        // the checked addresses.
        addressList = CheckedAddresses(recipients, ui->RecipientsPage->NotSendToSelf(), account.FromAddress);
        if (!addressList.isEmpty())
            return TAddressing::Addressed;
        // A second pass without the sender rule tells the cases apart. If it finds addresses, the
        // sender was the only checked one (OnlySender); if it finds none, nothing was checked
        // (NoRecipient).
        return CheckedAddresses(recipients, false, QString()).isEmpty() ? TAddressing::NoRecipient
                                                                        : TAddressing::OnlySender;
    });
}

bool TSendMailForm::HideRecipients() const
{
    return ui->RecipientsPage->HideRecipients();
}

void TSendMailForm::Button9Click()
{
    TRecipientsPage *page = ui->RecipientsPage;
    // Disabled while the mail is built and queued.
    page->SetTestSendEnabled(false);
    page->ShowTestSendStatus(QStringLiteral("送信中…"));
    Guarded(LogLabel::Button9Click, [this, page] {
        TNewMail made = FReports.NewMail();
        if (!made.mail) {
            // A null mail comes with a reason; when its text is empty, the status says the
            // settings could not be read.
            const QString why = UnaddressedReason(made.why);
            page->ShowTestSendStatus(QStringLiteral("送信できません: ")
                                     + (why.isEmpty() ? QStringLiteral("設定を読めません") : why));
            return;
        }
        auto &mail = made.mail;
        mail->Subject = page->TestSubject();
        mail->Body = page->TestBody();
        // The SMTP transcript is attached only when the page's log box is ticked.
        mail->IdLogFile = page->InfoToLog() ? &IdLogFile1 : nullptr;
        // The QPointer turns null if the page is destroyed first, so an outcome that arrives late
        // is dropped instead of reaching a deleted widget.
        mail->OnOutcome = [target = QPointer<TRecipientsPage>(page)](const TMailOutcome &outcome) {
            if (target)
                target->ShowTestSendStatus(OutcomeText(outcome, QTime::currentTime()));
        };
        // The report path takes the mail; after the move made.mail is empty.
        FReports.Queue(std::move(mail));
    });
    // Reached once the mail is queued, not when it is sent; later news arrives through OnOutcome.
    page->SetTestSendEnabled(true);
}

TMailFormat TSendMailForm::MailFormat() const
{
    return ui->FormatPage->MailFormat();
}

bool TSendMailForm::SendEachSelected() const
{
    return ui->FormatPage->SendEachSelected();
}

int TSendMailForm::RetrySeconds() const
{
    return ui->AccountPage->RetrySeconds();
}

QList<TAccount> TSendMailForm::FallbackAccounts() const
{
    return ui->AccountPage->FallbackAccounts();
}

void TSendMailForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a show the program causes, such as show(), runs FormShow; a spontaneous one from the
    // window system does not re-centre the window.
    if (!event->spontaneous())
        Guarded(LogLabel::FormShow, [this] { FormShow(); });
}

void TSendMailForm::closeEvent(QCloseEvent *event)
{
    // The window closes when no query is set or the query agrees. true is the fallback handed to
    // GuardedValue.
    if (!GuardedValue(LogLabel::FormClose, true, [this] { return !FCloseQuery || FCloseQuery(*FPrompter); })) {
        // Ignoring the event keeps the window open and skips the closed signal.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Emitted only after the close was accepted.
    emit closed();
}

void TSendMailForm::FormShow()
{
    if (const QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
    ui->AccountPage->WindowShown();
}
