// Renders every page of the settings window, filled with sample settings, into PNG files:
//   rumbla-screenshots [output folder]     (default docs/screenshots)
#include "shotfile.h"
#include "simulationshots.h"
#include "warningshots.h"
#include "largeshots.h"
#include "app/rumblamainform.h"
#include "app/rumblaprogram.h"
#include "settings/feedstatus.h"
#include "settings/sendmailform.h"
#include "settingsfile/settingsfile.h"
#include "common/filewrite.h"
#include "common/globals.h"
#include "common/log.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

TSettings sampleSettings()
{
    TSettings s;
    s.Addresses = {{QStringLiteral("family@example.jp"), true},
                   {QStringLiteral("office@example.jp"), true},
                   {QStringLiteral("mobile@example.jp"), false}};
    TAccount account;
    account.Name = QStringLiteral("自宅");
    account.Server = QStringLiteral("smtp.example.jp");
    account.Port = 587;
    account.FromName = QStringLiteral("地震速報");
    account.FromAddress = QStringLiteral("rumbla@example.jp");
    account.Auth = true;
    account.Username = QStringLiteral("rumbla");
    account.Password = QStringLiteral("secret");
    account.AuthAuto = true;
    account.SSL = true;
    s.Accounts = {account};
    s.AccountIndex = 0;
    s.UseShakeyeCondition = false;
    s.MagEnabled = true;
    s.ShindoEnabled = true;
    s.Subject = {QStringLiteral("震央地名"), QStringLiteral("マグニチュード"), QStringLiteral("最大震度")};
    s.Body = {QStringLiteral("報番号"), QStringLiteral("地震発生時刻"), QStringLiteral("震央地名"),
              QStringLiteral("マグニチュード"), QStringLiteral("震源の深さ")};
    s.MapURL = true;
    s.Feed.Latitude = QStringLiteral("35.68");
    s.Feed.Longitude = QStringLiteral("139.77");
    s.Feed.Area = QStringLiteral("350");
    s.Feed.Wolfx = true;
    s.Feed.P2PQuake = true;
    return s;
}

// Two sources as the feeder reports them: one connected with reports today, one connecting again.
void writeFeedStatus()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString json = QStringLiteral(
        R"({"version":1,"sources":{)"
        R"("wolfx":{"state":"connected","since":"%1T06:12:40.000","lastFrame":"%1T09:29:58.120","day":"%1","forwardedToday":2},)"
        R"("p2pquake":{"state":"connecting","lastFrame":"%1T09:12:03.500","day":"%1","forwardedToday":1}}})");
    ReplaceFile(FeedStatusFile(), json.arg(today).toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The account page with the browser sign-in of Microsoft 365 chosen, scrolled to its
// OAuth fields; the edits are undone afterwards.
bool saveOAuthShot(TSendMailForm &form, const QString &outDir)
{
    if (!ShowPage(form, "AccountPage"))
        return false;
    form.findChild<QComboBox *>(QStringLiteral("AuthMethodBox"))->setCurrentIndex(1);
    form.findChild<QComboBox *>(QStringLiteral("OAuthProviderBox"))->setCurrentIndex(0);
    auto *clientId = form.findChild<QLineEdit *>(QStringLiteral("OAuthClientIdBox"));
    clientId->setText(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    clientId->home(false);
    QCoreApplication::processEvents();  // the fields laid out before scrolling to them
    form.findChild<QScrollArea *>(QStringLiteral("AccountScroll"))
        ->ensureWidgetVisible(form.findChild<QWidget *>(QStringLiteral("SignInButton")));
    const bool saved = SaveShot(form, outDir, QStringLiteral("settings-account-oauth"));
    form.findChild<QAction *>(QStringLiteral("ToolButton3"))->trigger();
    form.findChild<QScrollArea *>(QStringLiteral("AccountScroll"))->ensureVisible(0, 0);
    return saved;
}

// Every window at the default font, from the start-up picture to the warning state.
bool saveDefaultFontShots(const QString &outDir)
{
    // Like a second instance: no feeder of its own, which would reach for the real services.
    TRumblaProgram program(false, [] { return false; });

    program.Reports().SetClock([] { return ShotTime; });
    // The start-up picture, as the program shows it for its first three seconds.
    program.Start();
    if (!SaveShot(program.MainForm(), outDir, QStringLiteral("startup")))
        return false;

    TSendMailForm &form = program.SendMailForm();
    form.show();
    form.findChild<QAbstractButton *>(QStringLiteral("Button14"))->click();  // the start's own lines
    AppendLogPage(QStringLiteral("2,20140112214522,3,1,20140112214529,20140112214530,20140112214522,三陸沖,288,39.26N 146.42E,7.2,30,1.2,5弱,0,124.5,2,210211220,"));
    LogInfo(QStringLiteral("自宅"), QStringLiteral("Start Sending"));
    LogInfo(QStringLiteral("自宅"), QStringLiteral("Connected"));

    const struct
    {
        const char *page;
        const char *shot;
    } shots[] = {{"ConditionsPage", "settings-conditions"}, {"FeedPage", "settings-feed"},
                 {"AccountPage", "settings-account"},
                 {"RecipientsPage", "settings-recipients"}, {"FormatPage", "settings-format"},
                 {"LogPage", "settings-log"}};
    for (const auto &shot : shots) {
        if (!ShowPage(form, shot.page) || !SaveShot(form, outDir, QString::fromLatin1(shot.shot)))
            return false;
    }
    if (!saveOAuthShot(form, outDir))
        return false;
    return SaveSimulationShots(program, outDir) && ShowPage(form, "FeedPage") && SaveWarningShots(program, outDir);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen on a screen as wide as a small laptop's, with room beside the settings window.
    QTemporaryDir screenDir;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = screenDir.filePath(QStringLiteral("screens.json"));
        ReplaceFile(config, R"({"screens": [{"name": "shots", "x": 0, "y": 0, "width": 1366, "height": 768,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    // A fixed clock: the pictures show no time of their own making.
    SetLogClock([] { return ShotTime; });
    QTemporaryDir exeDir;
    ExeDir = exeDir.path();
    // A runtime folder of its own: no running relay is met, and the feeder's states are the sample's.
    QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    writeFeedStatus();
    SaveSettingsFile(exeDir.filePath(QStringLiteral("Rumbla.ini")), sampleSettings());
    return saveDefaultFontShots(outDir) && SaveLargeFontShot(outDir) ? 0 : 1;
}
