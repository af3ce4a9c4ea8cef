#include "rumblaprogram.h"
#include "rumblamainform.h"
#include "common/globals.h"
#include "common/guarded.h"
#include "mail/sendmail.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QGuiApplication>

namespace {

// How long an approved close waits for the mail in hand.
constexpr int FinishMailMs = 10000;

} // namespace

TRumblaProgram::TRumblaProgram(bool debugMode) : FProtocol(CompanionTarget())
{
    FMainForm = std::make_unique<TRumblaMainForm>(debugMode, FProtocol);
    FSendMailForm = std::make_unique<TSendMailForm>();
    TReportPath &reports = FSendMailForm->Reports();
    FTestForm = std::make_unique<TRumblaTestForm>(TTestChannel{
        [this] { FProtocol.CreateTestMMT(); },
        [this](const QString &text) { FProtocol.TestPushToMMF(text); },
        [this] { FProtocol.TestSend(); },
        [&reports] { reports.RestartSendConditions(); },
    });

    TRumblaMainForm *mainForm = FMainForm.get();
    QObject::connect(mainForm, &TRumblaMainForm::settingsRequested, FSendMailForm.get(), [this] {
        Guarded(QStringLiteral("TRumblaMainForm.N1Click"), [this] { FSendMailForm->show(); });
    });
    QObject::connect(FSendMailForm.get(), &TSendMailForm::simulationRequested, FTestForm.get(), [this] {
        Guarded(QStringLiteral("TSendMailForm.Button16Click"), [this] { ShowSimulation(); });
    });
    QObject::connect(&FListener, &CompanionListener::messageReceived, &FListener,
                     [this](quint32 message, qint32 wParam, qint32 lParam) {
                         FProtocol.Dispatch(message, wParam, lParam);
                     });
    QObject::connect(mainForm, &TRumblaMainForm::closeApproved, mainForm, [this] {
        Guarded(QStringLiteral("TRumblaMainForm.FormClose"), [this] { CloseApproved(); });
    });
    // The end of the session and the termination signals close as the companion does.
    const auto closeNow = [mainForm] {
        Guarded(QStringLiteral("TRumblaMainForm.CloseNow"), [mainForm] { mainForm->CloseNow(); });
    };
    QObject::connect(&FSignals, &TerminationSignals::received, mainForm, closeNow);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, mainForm, closeNow);
}

TRumblaProgram::~TRumblaProgram()
{
    // No message may reach a window that is going; then the windows in reverse order.
    Guarded(QStringLiteral("TRumblaProgram.Destroy"), [this] {
        QObject::disconnect(&FListener, nullptr, nullptr, nullptr);
        FTestForm.reset();
        FSendMailForm.reset();
        FMainForm.reset();
    });
}

TCompanionTarget TRumblaProgram::CompanionTarget()
{
    return TCompanionTarget{
        [this](const QString &line) { FSendMailForm->Reports().AddInfo(line); },
        [this] { ShowSettings(); },
        [this] { FMainForm->CloseNow(); },
        [this](quint32 w, quint32 l) { FSendMailForm->Reports().PopupCondition(w, l); },
        [this] { FSendMailForm->Reports().RestartSendConditions(); },
    };
}

bool TRumblaProgram::Listen()
{
    return FListener.listen();
}

void TRumblaProgram::Start()
{
    FMainForm->show();
}

void TRumblaProgram::ShowSettings()
{
    if (!FSendMailForm->isVisible())
        FSendMailForm->show();
}

void TRumblaProgram::ShowSimulation()
{
    FTestForm->show();
    FTestForm->raise();
    FTestForm->activateWindow();
}

void TRumblaProgram::CloseApproved()
{
    // From here on the companion reaches no window; the sender takes no further mail,
    // finishes the one in hand and ends a kept session, or gives up after the limit.
    QObject::disconnect(&FListener, &CompanionListener::messageReceived, nullptr, nullptr);
    TSendMail &sender = FSendMailForm->Sender();
    QObject::connect(&sender, &TSendMail::shutdownFinished, &sender, [] { QCoreApplication::quit(); });
    sender.Shutdown(FinishMailMs);
}
