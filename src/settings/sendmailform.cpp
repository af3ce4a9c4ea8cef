#include "sendmailform.h"
#include "ui_sendmailform.h"
#include "common/guarded.h"
#include "settings/prompter.h"
#include "settingsfile/settingsfile.h"
#include "common/globals.h"
#include "common/inifile.h"
#include "common/log.h"
#include "mail/sendmail.h"
#include "mail/smtptranscript.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>

TSendMailForm::TSendMailForm(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TSendMailForm)
{
    ui->setupUi(this);
    // The designed size, or larger where the font needs more room.
    setFixedSize(QSize(402, 401).expandedTo(minimumSizeHint()));
    setAttribute(Qt::WA_QuitOnClose, false);  // closing only hides the window
    SetPrompter(std::make_unique<TDialogPrompter>(this));
    connect(ui->RecipientsPage, &TRecipientsPage::testSendClicked, this,
            GuardedSlot(QStringLiteral("TSendMailForm.Button9Click"), this, &TSendMailForm::Button9Click));
    connect(ui->RecipientsPage, &TRecipientsPage::simulationClicked, this,
            GuardedSlot(QStringLiteral("TSendMailForm.Button16Click"), this, &TSendMailForm::Button16Click));

    ui->ConditionsPage->SetConditionSets(&FReports.Conditions);
    ui->AccountPage->SelectStoredAccount(ReadIni());
    IdLogFile1 = std::make_unique<SmtpTranscript>(ExePath(QStringLiteral("SendMail.log")));
    ui->PageControl1->setCurrentIndex(0);
    SendMail = std::make_unique<TSendMail>(MailQueue, nullptr);
}

TSendMailForm::~TSendMailForm()
{
    Guarded(QStringLiteral("TSendMailForm.FormDestroy"), [this] {
        SendMail.reset();
        WriteIni();
        ui->AccountPage->FreeAccounts();
        MailQueue.clear();  // unsent mails are dropped
        FReports.InfoList.clear();
    });
}

void TSendMailForm::SetPrompter(std::unique_ptr<TPrompter> prompter)
{
    FPrompter = std::move(prompter);
    ui->AccountPage->SetPrompter(FPrompter.get());
}

int TSendMailForm::ReadIni()
{
    if (!IniFile)
        return -1;
    const TSettings settings = ReadSettings(*IniFile);
    ui->RecipientsPage->Load(settings);
    ui->AccountPage->Load(settings);
    ui->FormatPage->Load(settings);
    ui->ConditionsPage->Load(settings);
    return settings.AccountIndex;
}

void TSendMailForm::WriteIni()
{
    if (!IniFile)
        return;
    TSettings settings;
    ui->RecipientsPage->Store(settings);
    ui->AccountPage->Store(settings);
    ui->ConditionsPage->Store(settings);
    ui->FormatPage->Store(settings);
    WriteSettings(*IniFile, settings);
}

void TSendMailForm::SetPara(TAccount &account, QStringList &addressList) const
{
    const QList<TRecipient> recipients = ui->RecipientsPage->Recipients();
    if (recipients.isEmpty())
        return;
    Guarded(QStringLiteral("TSendMailForm.SetPara"), [&] {
        ui->AccountPage->FillAccount(account);
        addressList = CheckedAddresses(recipients, ui->RecipientsPage->NotSendToSelf(), account.FromAddress);
    });
}

void TSendMailForm::Button9Click()
{
    ui->RecipientsPage->SetTestSendEnabled(false);
    Guarded(QStringLiteral("TSendMailForm.Button9Click"), [this] {
        auto mail = FReports.NewMail();
        if (!mail)
            return;
        mail->Subject = ui->RecipientsPage->TestSubject();
        mail->Body = ui->RecipientsPage->TestBody();
        mail->IdLogFile = ui->RecipientsPage->InfoToLog() ? IdLogFile1.get() : nullptr;
        FReports.Queue(std::move(mail));
    });
    ui->RecipientsPage->SetTestSendEnabled(true);
}

void TSendMailForm::Button16Click()
{
    emit simulationRequested();
}

TConditionView TSendMailForm::ConditionView() const
{
    return ui->ConditionsPage->ConditionView();
}

TMailFormat TSendMailForm::MailFormat() const
{
    return ui->FormatPage->MailFormat();
}

bool TSendMailForm::SendEachSelected() const
{
    return ui->FormatPage->SendEachSelected();
}

void TSendMailForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Guarded(QStringLiteral("TSendMailForm.FormShow"), [this] { FormShow(); });
}

void TSendMailForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit closed();
}

void TSendMailForm::FormShow()
{
    if (const QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
    ui->AccountPage->WindowShown();
}
