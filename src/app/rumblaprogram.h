#pragma once
#include "companionprotocol.h"
#include "common/records.h"
#include "platform/companionlistener.h"
#include "platform/terminationsignals.h"
#include "report/reportpath.h"
#include "rumblamainform.h"

#include <QTranslator>
#include <functional>
#include <memory>
#include <optional>

class LogListener;
class TFeedChild;
class TSourceWatch;
class SmtpTranscript;
class TMemIniFile;
class TRumblaTestForm;
class TSendMail;
class TSendMailForm;
class TTrayState;

// The running program. It owns the settings file in memory, the mail queue, the sender,
// the transcript, the report path and the companion protocol, and the three windows that
// show them, created in order; nothing else connects one window to another. An approved
// close (the companion, the tray menu, SIGTERM, SIGINT, SIGHUP or the end of the session)
// lets the mail in hand and the queued ones go out, for at most ten seconds, and then
// ends the event loop.
// At destruction the sender goes first, then the settings are written and the file
// flushed, then the windows go, when nothing can reach them any more.
class TRumblaProgram
{
public:
    // mayWriteSettings, when given, is asked at the end whether the settings file may be
    // written: a debug instance beside a running one leaves it to that one.
    explicit TRumblaProgram(bool debugMode, std::function<bool()> mayWriteSettings = {});
    ~TRumblaProgram();
    TRumblaProgram(const TRumblaProgram &) = delete;
    TRumblaProgram &operator=(const TRumblaProgram &) = delete;

    // Starts taking the companion's messages; false (logged) when the socket is not ours.
    bool Listen();
    // Shows the start-up picture, which the tray icon follows, unless view says otherwise.
    void Start(StartView view = StartView::Picture);

    TRumblaMainForm &MainForm() { return *FMainForm; }
    TSendMailForm &SendMailForm() { return *FSendMailForm; }
    TRumblaTestForm &TestForm() { return *FTestForm; }
    TCompanionProtocol &Protocol() { return FProtocol; }
    TReportPath &Reports() { return FReports; }
    TSendMail &Sender() { return *FSender; }
    TTrayState &TrayState() { return *FTrayState; }
    TMailQueue &MailQueue() { return FMailQueue; }
    // Null when the settings file could not be read: nothing is then written back.
    const TMemIniFile *SettingsFile() const { return FSettingsFile.get(); }

private:
    TCompanionTarget CompanionTarget();
    // The text the settings window would write for the file as read, before any change.
    QString TextAsRead();
    void ShowSettings();
    void ShowSimulation();
    void CloseApproved();
    void ConnectTrayState();
    void RunFeeder();
    void LookAtSources();
    QString SourcesTrouble() const;

    QTranslator FQtTranslation;  // Qt's own texts (standard buttons) in Japanese
    std::unique_ptr<TMemIniFile> FSettingsFile;
    std::function<bool()> FMayWriteSettings;
    std::optional<QString> FTextAsRead;  // set for a damaged settings file only
    TMailQueue FMailQueue;
    std::unique_ptr<SmtpTranscript> FTranscript;
    std::unique_ptr<TSendMail> FSender;
    TReportPath FReports{FMailQueue};
    TCompanionProtocol FProtocol;
    CompanionListener FListener;
    TerminationSignals FSignals;
    std::unique_ptr<TRumblaMainForm> FMainForm;
    std::unique_ptr<TTrayState> FTrayState;
    std::unique_ptr<TSendMailForm> FSendMailForm;
    std::unique_ptr<TRumblaTestForm> FTestForm;
    std::unique_ptr<LogListener> FLogPage;  // the settings window's page "ログ"
    std::unique_ptr<TFeedChild> FFeedChild;  // null for a debug instance beside a running one
    std::unique_ptr<TSourceWatch> FSourceWatch;  // with FFeedChild
};
