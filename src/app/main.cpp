#include "rumblamainform.h"

#include "common/globals.h"
#include "platform/instanceguard.h"
#include "platform/programfolders.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Any non-empty first argument is a debug start, which may run beside another instance.
    const bool debugMode = !QCoreApplication::arguments().value(1).isEmpty();
    // Settings and logs beside the executable, or in the XDG folders; the guard may already log.
    SetProgramFolders(QCoreApplication::applicationDirPath());
    InstanceGuard guard;
    if (!guard.acquire(debugMode))
        return 0;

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
