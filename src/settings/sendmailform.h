#pragma once
#include "common/records.h"
#include "report/composition.h"

#include <QList>
#include <QWidget>
#include <memory>

namespace Ui { class TSendMailForm; }
class SmtpTranscript;
class TConditionsPage;
class TPrompter;
class TSendMail;

// The settings window. Created once after the main window and kept until program end:
// its controls are the live settings, it owns the mail queue and the sender, and it
// reads the settings file at creation and stores it at destruction.
class TSendMailForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSendMailForm(QWidget *parent = nullptr);
    ~TSendMailForm() override;

    // Replaces the dialogs that ask the user (tests answer from a script).
    void SetPrompter(std::unique_ptr<TPrompter> prompter);

    int ReadIni();
    void WriteIni();

    // The shown account, committed or not, and the checked recipients for one mail.
    void SetPara(TAccount &account, QStringList &addressList) const;
    void Button9Click();
    void Button16Click();

    // One report line from a reading pass: shown, filed under its earthquake, mailed.
    void AddInfo(const QString &Text);
    void SendEach(const QString &Text);
    // Send decision and composition from what the window shows now.
    bool MakeSubjectBody(const QString &Text, TMailContent &Mail);

    // What composing a report mail reads from the window.
    TConditionView ConditionView() const;
    TMailFormat MailFormat() const;
    bool SendEachSelected() const;

    TConditionsPage *Conditions() const;

    TMailQueue MailQueue;
    QList<TInfoRec> InfoList;
    TComposeState ComposeState;  // FSendMailMode, FShindo, AlreadySent

signals:
    void simulationRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    // A mail whose sending has begun is finished (or fails) before the sender goes.
    void FinishSending();
    // A mail addressed from the shown account and the checked recipients; nothing
    // when there is no recipient or no server.
    std::unique_ptr<TMailContent> NewMail() const;

    std::unique_ptr<Ui::TSendMailForm> ui;
    std::unique_ptr<TPrompter> FPrompter;
    std::unique_ptr<SmtpTranscript> IdLogFile1;
    std::unique_ptr<TSendMail> SendMail;
};
