#include "commandline.h"
#include "rumblamainform.h"

#include "common/globals.h"
#include "platform/instanceguard.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Options that only print need no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto exitCode = RunImmediateOption(arguments))
        return *exitCode;

    QApplication app(argc, argv);
    const bool debugMode = IsDebugStart(QCoreApplication::arguments().mid(1));
    // Logs go beside the executable; the guard may already log.
    ExeDir = QCoreApplication::applicationDirPath();
    InstanceGuard guard;
    if (!guard.acquire(debugMode))
        return ShowRunningInstance();

    QApplication::setApplicationName(QStringLiteral("Rumbla"));
    QApplication::setQuitOnLastWindowClosed(false);

    TRumblaMainForm mainForm(debugMode);
    TSendMailForm sendMailForm;
    mainForm.SetSendMailForm(&sendMailForm);
    TCompanionProtocol &protocol = mainForm.Protocol();
    TRumblaTestForm rumblaTestForm(TTestChannel{
        [&protocol] { protocol.CreateTestMMT(); },
        [&protocol](const QString &text) { protocol.TestPushToMMF(text); },
        [&protocol] { protocol.TestSend(); },
        [&sendMailForm] { sendMailForm.ComposeState.AlreadySent = false; },
    });
    QObject::connect(&sendMailForm, &TSendMailForm::simulationRequested, &rumblaTestForm, [&rumblaTestForm] {
        rumblaTestForm.show();
        rumblaTestForm.raise();
        rumblaTestForm.activateWindow();
    });
    mainForm.Listen();
    mainForm.show();
    app.exec();
    return 0;
}
