#pragma once
#include "companionprotocol.h"
#include "platform/companionlistener.h"
#include "platform/terminationsignals.h"

#include <QTranslator>
#include <memory>

class TRumblaMainForm;
class TRumblaTestForm;
class TSendMailForm;

// The running program: its three windows, created in order and destroyed in reverse,
// the companion protocol they answer through, and the wiring between them. Nothing
// else connects one window to another. An approved close (the companion, the tray menu,
// SIGTERM, SIGINT, SIGHUP or the end of the session) lets the mail in hand finish, for
// at most ten seconds, and then ends the event loop; the windows go afterwards, when
// nothing can reach them any more.
class TRumblaProgram
{
public:
    explicit TRumblaProgram(bool debugMode);
    ~TRumblaProgram();
    TRumblaProgram(const TRumblaProgram &) = delete;
    TRumblaProgram &operator=(const TRumblaProgram &) = delete;

    // Starts taking the companion's messages; false (logged) when the socket is not ours.
    bool Listen();
    // Shows the start-up picture; the tray icon follows.
    void Start();

    TRumblaMainForm &MainForm() { return *FMainForm; }
    TSendMailForm &SendMailForm() { return *FSendMailForm; }
    TRumblaTestForm &TestForm() { return *FTestForm; }
    TCompanionProtocol &Protocol() { return FProtocol; }

private:
    TCompanionTarget CompanionTarget();
    void ShowSettings();
    void ShowSimulation();
    void CloseApproved();

    QTranslator FQtTranslation;  // Qt's own texts (standard buttons) in Japanese
    TCompanionProtocol FProtocol;
    CompanionListener FListener;
    TerminationSignals FSignals;
    std::unique_ptr<TRumblaMainForm> FMainForm;
    std::unique_ptr<TSendMailForm> FSendMailForm;
    std::unique_ptr<TRumblaTestForm> FTestForm;
};
