#include "rumblaprogram.h"
#include "rumblamainform.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include "common/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>

TRumblaProgram::TRumblaProgram(bool debugMode) : FProtocol(CompanionTarget())
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (FQtTranslation.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                            QStringLiteral("_"), translations))
        QCoreApplication::installTranslator(&FQtTranslation);
    else
        LogError(QStringLiteral("TRumblaProgram.LoadTranslation"),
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

    QObject::connect(FMainForm.get(), &TRumblaMainForm::settingsRequested, FSendMailForm.get(),
                     [this] { FSendMailForm->show(); });
    // Without a tray nothing would be left to reach the program: closing the window ends it.
    QObject::connect(FSendMailForm.get(), &TSendMailForm::closed, FMainForm.get(), [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            FMainForm->CloseNow();
    });
    QObject::connect(FSendMailForm.get(), &TSendMailForm::simulationRequested, FTestForm.get(),
                     [this] { ShowSimulation(); });
    QObject::connect(&FListener, &CompanionListener::messageReceived, &FListener,
                     [this](quint32 message, qint32 wParam, qint32 lParam) {
                         FProtocol.Dispatch(message, wParam, lParam);
                     });
}

TRumblaProgram::~TRumblaProgram()
{
    // No message may reach a window that is going; then the windows in reverse order.
    QObject::disconnect(&FListener, nullptr, nullptr, nullptr);
    FTestForm.reset();
    FSendMailForm.reset();
    FMainForm.reset();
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
