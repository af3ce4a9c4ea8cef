#include "simulationshots.h"
#include "shotfile.h"
#include "app/rumblaprogram.h"
#include "common/globals.h"
#include "mail/sendmail.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

namespace {

// A strong earthquake, so that the reports pass the sample conditions.
const quint32 Seed = 3;

template <typename T>
T *child(const QWidget &parent, const char *name)
{
    return parent.findChild<T *>(QLatin1String(name));
}

// Runs the event loop until done() holds; false after ten seconds.
template <typename Done>
bool waitFor(Done done)
{
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

bool SaveSimulationShots(TRumblaProgram &program, const QString &outDir)
{
    TSendMailForm &settingsForm = program.SendMailForm();
    TRumblaTestForm &form = program.TestForm();
    // The earthquake happened three minutes ago: once the clock shows the present, every line
    // is due and goes out at the next tick.
    QDateTime now = ShotTime.addSecs(-180);
    form.SetClock([&now] { return now; });
    form.SetRandomFactory([](const QDateTime &) { return SeededRandom(Seed); });
    // Ticks slower than the mail sender's, so that the page shows each report beside its mail.
    auto *timer = child<QTimer>(form, "Timer1");
    timer->setInterval(400);

    QWidget *logPage = ShowPage(settingsForm, "LogPage");
    if (!logPage)
        return false;
    child<QAbstractButton>(*logPage, "Button14")->click();

    form.show();
    child<QAbstractButton>(form, "CheckBox2")->click();
    child<QAbstractButton>(form, "Button1")->click();
    now = now.addSecs(180);
    auto *memo = child<QPlainTextEdit>(form, "Memo1");
    const bool ok = waitFor([memo] { return memo->blockCount() >= 4; });
    timer->stop();
    memo->verticalScrollBar()->setValue(0);
    if (!ok || !SaveShot(form, outDir, QStringLiteral("simulation")))
        return false;

    timer->start();
    auto *logMemo = child<QPlainTextEdit>(*logPage, "Memo1");
    const auto mailed = [&] {
        return !timer->isActive() && program.MailQueue().empty()
               && logMemo->toPlainText().count(QStringLiteral("Account: ")) == memo->blockCount() - 1;
    };
    const bool done = waitFor(mailed);
    program.Sender().SetLogInsteadOfSend(false);
    if (!done) {
        std::fprintf(stderr, "the simulated series did not reach the log page\n");
        return false;
    }
    logMemo->verticalScrollBar()->setValue(0);
    return SaveShot(settingsForm, outDir, QStringLiteral("settings-log-after-series"));
}
