#include "rumblaprogram.h"
#include "rumblamainform.h"
#include "common/globals.h"
#include "common/guarded.h"
#include "mail/sendmail.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>

namespace {

// How long an approved close waits for the mail in hand.
constexpr int FinishMailMs = 10000;

} // namespace

TRumblaProgram::TRumblaProgram(bool debugMode) : FProtocol(CompanionTarget())
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (FQtTranslation.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                            QStringLiteral("_"), translations))
        QCoreApplication::installTranslator(&FQtTranslation);
    else
        LogFailure(QStringLiteral("TRumblaProgram.LoadTranslation"),
                   QStringLiteral("No qtbase_ja.qm in \"%1\": Qt's own texts stay English").arg(translations));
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
    // Without a tray nothing would be left to reach the program: closing the window ends it.
    QObject::connect(FSendMailForm.get(), &TSendMailForm::closed, mainForm, [mainForm] {
        Guarded(QStringLiteral("TSendMailForm.FormClose"), [mainForm] {
            if (!QSystemTrayIcon::isSystemTrayAvailable())
                mainForm->CloseNow();
        });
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
    FTestForm->ShowBeside(*FSendMailForm);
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
