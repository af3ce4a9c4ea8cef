#include "rumblaprogram.h"
#include "feedchild.h"
#include "rumblamainform.h"
#include "sourcewatch.h"
#include "traystate.h"
#include "common/globals.h"
#include "common/guarded.h"
#include "common/inifile.h"
#include "common/log.h"
#include "mail/sendmail.h"
#include "mail/smtptranscript.h"
#include "platform/companionmessages.h"
#include "settings/feedstatus.h"
#include "settings/prompter.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"
#include "common/loglabels.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>

namespace {

// How long an approved close waits for the mail in hand and the queued ones.
constexpr int FinishMailMs = 10000;

// The settings file; a damaged one is read all the same and named in one error line. A new
// one in the user's own folder is made for the user's editor and grep, not for Windows.
std::unique_ptr<TMemIniFile> readSettingsFile()
{
    auto ini = std::make_unique<TMemIniFile>(SettingsPath(QStringLiteral("Rumbla.ini")),
                                             SettingsPerUser ? NewIniForm::Utf8Lf : NewIniForm::Cp932CrLf);
    const QList<int> damaged = ini->DamagedLines();
    if (!damaged.isEmpty()) {
        QStringList lines;
        for (const int line : damaged)
            lines.append(QString::number(line));
        LogFailure(LogLabel::MainFormCreate,
                   QStringLiteral("File \"%1\" is damaged: bytes on %2 %3 are no text and read as U+FFFD")
                       .arg(ini->FileName(), damaged.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                            lines.join(QStringLiteral(", "))));
    }
    return ini;
}

} // namespace

TRumblaProgram::TRumblaProgram(bool debugMode, std::function<bool()> mayWriteSettings)
    : FSettingsFile(GuardedValue(LogLabel::MainFormCreate, std::unique_ptr<TMemIniFile>(), readSettingsFile)),
      FMayWriteSettings(std::move(mayWriteSettings)),
      FTranscript(std::make_unique<SmtpTranscript>(ExePath(QStringLiteral("SendMail.log")))),
      FSender(std::make_unique<TSendMail>(FMailQueue)),
      FProtocol(CompanionTarget())
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (FQtTranslation.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                            QStringLiteral("_"), translations))
        QCoreApplication::installTranslator(&FQtTranslation);
    else
        LogFailure(LogLabel::ProgramLoadTranslation,
                   QStringLiteral("No qtbase_ja.qm in \"%1\": Qt's own texts stay English").arg(translations));
    FMainForm = std::make_unique<TRumblaMainForm>(debugMode);
    FTrayState = std::make_unique<TTrayState>(FMainForm->TrayIcon().toolTip());
    FSendMailForm = std::make_unique<TSendMailForm>(FReports, *FTranscript, FSettingsFile.get());
    FReports.SetSettings(FSendMailForm.get());
    TSendMailForm *settings = FSendMailForm.get();
    settings->SetUrlOpener(&QDesktopServices::openUrl);
    FLogPage = std::make_unique<LogListener>([settings](const QString &line) { settings->AppendLog(line); });
    FSendMailForm->ReadIni();
    if (FSettingsFile && !FSettingsFile->DamagedLines().isEmpty())
        FTextAsRead = TextAsRead();
    // A debug instance beside a running one leaves the feeder to that one: two would store each report twice.
    if (!FMayWriteSettings || FMayWriteSettings())
        RunFeeder();
    FTestForm = std::make_unique<TRumblaTestForm>(TTestChannel{
        [this] { FProtocol.CreateTestMMT(); },
        [this](const QString &text) { FProtocol.TestPushToMMF(text); },
        [this] { FProtocol.Dispatch(CompanionMessage::TestSend, 0, 0); },
        [this] { FReports.RestartSendConditions(); },
        [this](bool on) { FSender->SetLogInsteadOfSend(on); },
    });

    TRumblaMainForm *mainForm = FMainForm.get();
    ConnectTrayState();
    FSender->SetCheckPlan([settings] { return settings->AccountsToCheck(); }, settings->CheckHours());
    FReports.SetNewEarthquakeHandler([this](const TAccount &account) { FSender->PreOpen(account); });
    FSender->SetOAuth(SettingsPath(QStringLiteral("Rumbla.ini")), [settings](const TAccount &account, const QString &token) {
        settings->KeepRefreshToken(account, token);
    });
    QObject::connect(settings, &TSendMailForm::checkHoursChanged, FSender.get(), [this](int hours) {
        Guarded(LogLabel::CheckAccount, [this, hours] { FSender->SetCheckHours(hours); });
    });
    QObject::connect(settings, &TSendMailForm::checkNowRequested, FSender.get(), [this] {
        Guarded(LogLabel::CheckAccount, [this] { FSender->CheckNow(); });
    });
    QObject::connect(mainForm, &TRumblaMainForm::settingsRequested, settings, [settings](bool minimized) {
        Guarded(LogLabel::MainN1Click, [settings, minimized] { minimized ? settings->showMinimized() : settings->show(); });
    });
    // Without a tray nothing would be left to reach the program: closing the window ends it,
    // once the user has agreed. Qt's quit at the end closes the window too: nothing to ask then.
    settings->SetCloseQuery([this](TPrompter &prompter) {
        return FSender->Stopping() || QSystemTrayIcon::isSystemTrayAvailable()
               || prompter.Warning(QStringLiteral("終了すると地震速報のメール送信も止まります。"),
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    QObject::connect(settings, &TSendMailForm::closed, mainForm, [mainForm] {
        Guarded(LogLabel::FormClose, [mainForm] {
            if (!QSystemTrayIcon::isSystemTrayAvailable())
                mainForm->CloseNow();
        });
    });
    QObject::connect(settings, &TSendMailForm::simulationRequested, FTestForm.get(), [this] {
        Guarded(LogLabel::Button16Click, [this] { ShowSimulation(); });
    });
    QObject::connect(&FListener, &CompanionListener::messageReceived, &FListener,
                     [this](quint32 message, qint32 wParam, qint32 lParam) {
                         FProtocol.Dispatch(message, wParam, lParam);
                     });
    QObject::connect(mainForm, &TRumblaMainForm::closeApproved, mainForm, [this] {
        Guarded(LogLabel::MainFormClose, [this] { CloseApproved(); });
    });
    // The end of the session and the termination signals close as the companion does.
    const auto closeNow = [mainForm] {
        Guarded(LogLabel::MainCloseNow, [mainForm] { mainForm->CloseNow(); });
    };
    QObject::connect(&FSignals, &TerminationSignals::received, mainForm, closeNow);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, mainForm, closeNow);
}

TRumblaProgram::~TRumblaProgram()
{
    // No message reaches what is going; a connection still up is cut off.
    Guarded(LogLabel::ProgramDestroy, [this] {
        QObject::disconnect(&FListener, nullptr, nullptr, nullptr);
        FSender.reset();
        FSourceWatch.reset();  // nothing looks at the feeder as it ends
        FFeedChild.reset();
    });
    // The settings are written while every window still holds them, then flushed to disk.
    const bool mayWrite = GuardedValue(LogLabel::MainFormDestroy, false, [this] {
        if (!FMayWriteSettings || FMayWriteSettings())
            return true;
        LogInfo(QStringLiteral("Rumbla(Debug)"), QStringLiteral("Another instance runs: the settings file is left to it"));
        return false;
    });
    if (mayWrite) {
        Guarded(LogLabel::FormDestroy, [this] { FSendMailForm->WriteIni(); });
        Guarded(LogLabel::MainFormDestroy, [this] {
            // A damaged file is replaced only for a change made in this run.
            if (FSettingsFile && (!FTextAsRead || FSettingsFile->Text() != *FTextAsRead))
                FSettingsFile->UpdateFile();
        });
    }
    // Then the windows, in reverse order.
    Guarded(LogLabel::ProgramDestroy, [this] {
        FReports.SetSettings(nullptr);
        FLogPage.reset();
        FTestForm.reset();
        FSendMailForm.reset();
        FMainForm.reset();
    });
}

// The relay's own feeder follows the page 受信元, which shows its trouble.
void TRumblaProgram::RunFeeder()
{
    TSendMailForm *settings = FSendMailForm.get();
    FFeedChild = std::make_unique<TFeedChild>(FeedProgram(), FeedStatusFile());
    TFeedChild *feed = FFeedChild.get();
    QObject::connect(feed, &TFeedChild::problemChanged, settings, [settings, feed] {
        Guarded(LogLabel::FeedChild, [settings, feed] { settings->ShowFeederProblem(feed->Problem()); });
    });
    QObject::connect(settings, &TSendMailForm::feedChanged, feed, [this, settings, feed] {
        Guarded(LogLabel::FeedChild, [this, settings, feed] {
            feed->Apply(settings->FeedSettings());
            LookAtSources();
        });
    });
    feed->Apply(settings->FeedSettings());

    FSourceWatch = std::make_unique<TSourceWatch>();
    const auto look = [this] { Guarded(LogLabel::MainTrayState, [this] { LookAtSources(); }); };
    QObject::connect(feed, &TFeedChild::started, FSourceWatch.get(), look);
    QObject::connect(feed, &TFeedChild::activity, FSourceWatch.get(), look);
    QObject::connect(FSourceWatch.get(), &TSourceWatch::troubleChanged, FTrayState.get(), [this] {
        Guarded(LogLabel::MainTrayState, [this] { FTrayState->Sources(SourcesTrouble()); });
    });
    LookAtSources();
}

// The sources' state is read when the feeder says something, starts or ends: it writes
// a line for each change of a source's state.
void TRumblaProgram::LookAtSources()
{
    const TFeedSettings feed = FSendMailForm->FeedSettings();
    const bool running = FFeedChild->CurrentState() == TFeedChild::State::Running;
    FSourceWatch->Update(feed.AnySource(), running && AnySourceConnected(FeedStatusFile(), feed), feed.AlarmSeconds);
}

QString TRumblaProgram::SourcesTrouble() const
{
    if (!FSourceWatch->Trouble())
        return QString();
    QStringList names;
    for (const FeedSource &source : TickedSources(FSendMailForm->FeedSettings()))
        names.append(source.shown);
    const QString problem = FFeedChild->Problem();
    return QStringLiteral("受信元に接続できません: ") + names.join(QStringLiteral(", "))
           + (problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem));
}

// The sender's news reaches the tray icon through the tray state.
void TRumblaProgram::ConnectTrayState()
{
    TTrayState *state = FTrayState.get();
    TRumblaMainForm *mainForm = FMainForm.get();
    QObject::connect(FSender.get(), &TSendMail::delivery, state, [state](const DeliveryEvent &event) {
        Guarded(LogLabel::SendMail, [&] { state->Delivery(event); });
    });
    TSendMailForm *settings = FSendMailForm.get();
    QObject::connect(state, &TTrayState::changed, mainForm, [state, mainForm, settings] {
        Guarded(LogLabel::MainTrayState, [&] {
            mainForm->ShowTrayState(state->Warning(), state->ToolTip());
            // Without a tray the window's title is the one place left to tell it.
            settings->ShowWarning(QSystemTrayIcon::isSystemTrayAvailable() ? QString() : state->WarningText());
        });
    });
    QObject::connect(state, &TTrayState::message, mainForm, [mainForm](const QString &text) {
        Guarded(LogLabel::MainTrayState, [&] { mainForm->ShowTrayMessage(text); });
    });
}

QString TRumblaProgram::TextAsRead()
{
    // The settings window writes into the file in memory only; the file as read goes back.
    const TMemIniFile asRead = *FSettingsFile;
    FSendMailForm->WriteIni();
    const QString text = FSettingsFile->Text();
    *FSettingsFile = asRead;
    return text;
}

TCompanionTarget TRumblaProgram::CompanionTarget()
{
    return TCompanionTarget{
        [this](const QString &line) { FReports.AddInfo(line); },
        [this] { ShowSettings(); },
        [this] { FMainForm->CloseNow(); },
        [this](quint32 w, quint32 l) { FReports.PopupCondition(w, l); },
        [this] { FReports.RestartSendConditions(); },
        [this](const QString &code) { FReports.SetAreaCode(code); },
    };
}

bool TRumblaProgram::Listen()
{
    return FListener.listen();
}

void TRumblaProgram::Start(StartView view)
{
    FMainForm->Start(view);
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
    // From here on the companion reaches no window; the sender finishes the mail in hand and
    // the queued ones and ends its session, or gives up after the limit.
    QObject::disconnect(&FListener, &CompanionListener::messageReceived, nullptr, nullptr);
    if (FFeedChild)
        FFeedChild->Finish();
    QObject::connect(FSender.get(), &TSendMail::shutdownFinished, FSender.get(), [] { QCoreApplication::quit(); });
    FSender->Shutdown(FinishMailMs);
}
