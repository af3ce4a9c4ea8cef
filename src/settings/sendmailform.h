#pragma once
#include "common/records.h"
#include "report/reportpath.h"
#include "report/reportsettings.h"

#include <QList>
#include <QWidget>
#include <memory>

namespace Ui { class TSendMailForm; }
class SmtpTranscript;
class TPrompter;
class TSendMail;

// The settings window. Created once after the main window and kept until program end:
// its controls are the live settings the report path reads, it owns the report path, the
// mail queue and the sender, and it reads the settings file at creation and stores it at
// destruction.
class TSendMailForm : public QWidget, public TReportSettings
{
    Q_OBJECT

public:
    explicit TSendMailForm(QWidget *parent = nullptr);
    ~TSendMailForm() override;

    // Replaces the dialogs that ask the user (tests answer from a script).
    void SetPrompter(std::unique_ptr<TPrompter> prompter);

    int ReadIni();
    void WriteIni();

    void Button9Click();
    void Button16Click();

    // What a report mail reads from the window.
    TConditionView ConditionView() const override;
    TMailFormat MailFormat() const override;
    bool SendEachSelected() const override;
    void SetPara(TAccount &account, QStringList &addressList) const override;

    TReportPath &Reports() { return FReports; }
    TSendMail &Sender() { return *SendMail; }

    TMailQueue MailQueue;

signals:
    void simulationRequested();
    // The user closed the window (it only hides).
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    std::unique_ptr<Ui::TSendMailForm> ui;
    TReportPath FReports{*this, MailQueue};
    std::unique_ptr<TPrompter> FPrompter;
    std::unique_ptr<SmtpTranscript> IdLogFile1;
    std::unique_ptr<TSendMail> SendMail;
};
