#pragma once
#include "common/records.h"
#include "mail/oauthbrowser.h"
#include "report/reportsettings.h"
#include "settingsfile/settingsfile.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui { class TSendMailForm; }
class SmtpTranscript;
class TMemIniFile;
class TPrompter;
class TReportPath;

// The settings window. Its controls are the live settings the report path reads; the
// report path, the transcript and the settings file in memory belong to the program and
// outlive the window. It reads the settings file when asked and writes it back on request.
class TSendMailForm : public QWidget, public TReportSettings
{
    Q_OBJECT

public:
    // settingsFile may be null (it could not be read): then nothing is read or written.
    TSendMailForm(TReportPath &reports, SmtpTranscript &transcript, TMemIniFile *settingsFile,
                  QWidget *parent = nullptr);
    ~TSendMailForm() override;

    // Replaces the dialogs that ask the user (tests answer from a script).
    void SetPrompter(std::unique_ptr<TPrompter> prompter);
    // Opens the browser of "サインイン…" (the program gives the desktop's; none until then).
    void SetUrlOpener(UrlOpener opener);
    // Asked through the prompter before the window closes; false keeps it open.
    void SetCloseQuery(std::function<bool(TPrompter &)> query);

    // Reads the settings file into the pages and selects the stored account.
    void ReadIni();
    // Stores the pages into the settings file in memory.
    void WriteIni();

    // The program's warning in the title (where no tray shows it); empty: none.
    void ShowWarning(const QString &text);

    // A line for the page "ログ".
    void AppendLog(const QString &line);

    // What a report mail reads from the window.
    TMailFormat MailFormat() const override;
    bool SendEachSelected() const override;
    int RetrySeconds() const override;
    QList<TAccount> FallbackAccounts() const override;
    TAddressing SetPara(TAccount &account, QStringList &addressList) const override;
    bool HideRecipients() const override;
    // "定期的に接続を確認する" in hours, and the accounts a check covers.
    int CheckHours() const;
    QList<TAccount> AccountsToCheck() const;
    // A refresh token the sender got for account, or an empty one on sign-out: kept in the
    // account's record and written to the settings file at once.
    void KeepRefreshToken(const TAccount &account, const QString &token);
    // The sources the relay's feeder listens to, as last applied on the page "受信元".
    TFeedSettings FeedSettings() const;
    // Shows why the feeder does not run above the sources' states; empty clears it.
    void ShowFeederProblem(const QString &problem);

signals:
    void simulationRequested();
    // FeedSettings() changed; also once when the settings file is read.
    void feedChanged();
    // "接続確認", and a new interval of the periodic check.
    void checkNowRequested();
    void checkHoursChanged(int hours);
    // The user closed the window (it only hides).
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void Button9Click();
    void SetUserArea(const QString &code);

    std::unique_ptr<Ui::TSendMailForm> ui;
    TReportPath &FReports;
    SmtpTranscript &IdLogFile1;
    TMemIniFile *FSettingsFile;
    std::unique_ptr<TPrompter> FPrompter;
    std::function<bool(TPrompter &)> FCloseQuery;
};
