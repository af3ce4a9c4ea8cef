/*
 * Tests the relay at program level with Qt Test. Covered are the companion protocol reading the
 * live section, the test section, fault logging under handler labels, settings-file handling, the
 * close questions, the tray, start at login, and the start-up views. init points ExeDir at a
 * temporary folder, clears the recorded lines and installs a log listener that collects every log
 * line into page. SavedGlobals puts changed globals back in cleanup. target() builds a
 * TCompanionTarget that records what the protocol hands on, and failingTarget one that throws at
 * every call.
 */
#include "app/companionprotocol.h"
#include "app/rumblamainform.h"
#include "app/rumblaprogram.h"
#include "common/ansi.h"
#include "savedenv.h"
#include "common/globals.h"
#include "mail/sendmail.h"
#include "common/log.h"
#include "guidriver.h"
#include "logcapture.h"
#include "reportline.h"
#include "savedglobals.h"
#include "scriptedprompter.h"
#include "platform/companionmessages.h"
#include "platform/companionpost.h"
#include "platform/sharedsection.h"
#include "settings/prompter.h"
#include "settings/sendmailform.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

namespace {

// Fails at every question: a fault inside a window's handler.
class FailingPrompter : public TPrompter
{
public:
    // Every question throws; fail is noreturn, so the overrides that return a value need no return
    // statement.
    void ShowMessage(const QString &) override { fail(); }
    QMessageBox::StandardButton Warning(const QString &, QMessageBox::StandardButtons) override { fail(); }
    std::optional<QString> InputText(const QString &, const QString &) override { fail(); }

private:
    [[noreturn]] static void fail() { throw std::runtime_error("injected"); }
};

} // namespace

// Lets StartView serve as a data column in startUpPictureMovesToTheTray_data.
Q_DECLARE_METATYPE(StartView)

class TestApp : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QStringList page;     // log-page lines
    QStringList handed;   // lines handed to the intake
    QString handedArea;   // the last area code handed on
    int alreadySentCleared = 0;
    // Called by the recording intake after each line is recorded; tests set it to throw or to
    // re-enter the protocol, and init resets it.
    std::function<void(const QString &)> onAddInfo;

    TCompanionTarget target()
    {
        // In order: the line intake records each line and then calls onAddInfo, three hooks do
        // nothing, one counts already-sent clears, and the last records the area code.
        return TCompanionTarget{
            [this](const QString &line) { handed << line; if (onAddInfo) onAddInfo(line); },
            [] {}, [] {}, [](quint32, quint32) {},
            [this] { ++alreadySentCleared; },
            [this](const QString &code) { handedArea = code; },
        };
    }

    // A target that fails at every call.
    static TCompanionTarget failingTarget()
    {
        // One throwing lambda fills the fields without arguments and is wrapped for those that
        // take arguments.
        const auto fail = [] { throw std::runtime_error("injected"); };
        return TCompanionTarget{
            [fail](const QString &) { fail(); }, fail, fail, [fail](quint32, quint32) { fail(); }, fail,
            [fail](const QString &) { fail(); },
        };
    }

    // The companion's writer on the live section and our reader, in that order.
    struct Live
    {
        // Members are built in declaration order, so the writer holds the section before the
        // protocol's reader opens it.
        TMMFileStringList companion{true, false};
        TCompanionProtocol protocol;
        explicit Live(TCompanionTarget t) : protocol(std::move(t)) {}
        void received() { protocol.Dispatch(CompanionMessage::Received, 0, 0); }
        // Removing the section by name lets the next test start without these entries.
        ~Live() { SharedSection::unlink(QString::fromLatin1(LiveSectionName)); }
    };

    std::unique_ptr<SavedGlobals> saved;  // whatever a test changes goes back after it
    std::unique_ptr<LogListener> listener;

private slots:
    void init()
    {
        saved = std::make_unique<SavedGlobals>();
        ExeDir = dir.path();
        page.clear();
        handed.clear();
        handedArea.clear();
        alreadySentCleared = 0;
        onAddInfo = nullptr;
        // Each test starts without an error log left by a test before it, so its error-line counts
        // see only its own faults.
        QFile::remove(dir.filePath(QStringLiteral("RumblaError.log")));
        listener = std::make_unique<LogListener>([this](const QString &line) { page << line; });
    }
    void cleanup()
    {
        // The listener goes first, then the globals go back, the reverse of init.
        listener.reset();
        saved.reset();
    }

    void receivedReadsEveryNewEntryInOrder()
    {
        Live live(target());
        for (const char *line : {"a1", "a2", "a3"})
            live.companion.Add(QString::fromLatin1(line));
        live.received();
        QCOMPARE(handed, QStringList({"a1", "a2", "a3"}));
        // A pass with nothing new hands nothing on, yet still logs Received, so page gets one line
        // per message.
        live.received();
        QCOMPARE(handed.size(), 3);
        QCOMPARE(page, QStringList({"Received", "Received"}));
    }

    void initRestartsAtEntryZero()
    {
        Live live(target());
        live.companion.Add(QStringLiteral("old1"));
        live.companion.Add(QStringLiteral("old2"));
        live.companion.Add(QStringLiteral("old3"));
        live.received();
        // A list that shrank without init is not read until it grows beyond the old position.
        live.companion.Clear();
        live.companion.Add(QStringLiteral("new1"));
        live.companion.Add(QStringLiteral("new2"));
        // The count is now 2, below the reader's position 3, so this pass hands nothing.
        live.received();
        QCOMPARE(handed.size(), 3);
        // MMF_Init restarts the reader at entry zero and clears already-sent once, so the next
        // pass hands new1 and new2.
        live.protocol.Dispatch(CompanionMessage::MMF_Init, 0, 0);
        live.protocol.Dispatch(CompanionMessage::Received, 0, 0);
        QCOMPARE(handed.mid(3), QStringList({"new1", "new2"}));
        QCOMPARE(alreadySentCleared, 1);
        QVERIFY(page.contains(QStringLiteral("Init")));
    }

    // Lines in the section when the relay starts were taken by an earlier run.
    void linesThereAtStartCountAsRead()
    {
        TMMFileStringList companion(true, false);
        companion.Add(QStringLiteral("mailed by the earlier run"));
        {
            // Scoped so the protocol is gone before the section is removed; only the entry added
            // after it was built is handed.
            TCompanionProtocol protocol(target());
            companion.Add(QStringLiteral("new"));
            protocol.Dispatch(CompanionMessage::Received, 0, 0);
        }
        QCOMPARE(handed, QStringList{"new"});
        SharedSection::unlink(QString::fromLatin1(LiveSectionName));
    }

    // A section removed and made again under its name is read from its first line, once.
    void remadeSectionIsReadFromItsFirstLine()
    {
        Live live(target());
        live.companion.Add(QStringLiteral("a1"));
        live.companion.Add(QStringLiteral("a2"));
        live.received();
        // The name is removed while live still holds the section it opened, and remade then makes
        // a new section under the name.
        QVERIFY(SharedSection::unlink(QString::fromLatin1(LiveSectionName)));
        TMMFileStringList remade(true, false);
        remade.Add(QStringLiteral("b1"));
        // This pass reads b1 from the new section's first entry and logs the change once, at INFO
        // under the Received label; the next pass reads only b2.
        live.received();
        remade.Add(QStringLiteral("b2"));
        live.received();
        QCOMPARE(handed, QStringList({"a1", "a2", "b1", "b2"}));
        const QStringList told = page.filter(QStringLiteral("The live section was made again"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("INFO  - ")) && told.first().contains(QStringLiteral("-TRumblaMainForm.Received:")),
                 qPrintable(told.first()));
    }

    void failedPassStillReleasesTheGuard()
    {
        Live live(target());
        live.companion.Add(QStringLiteral("bad"));
        live.companion.Add(QStringLiteral("good"));
        onAddInfo = [](const QString &line) {
            if (line == QLatin1String("bad"))
                throw std::runtime_error("intake failed");
        };
        // The intake throws at bad, which is already recorded, so this pass ends before good and
        // logs one error under the Received label.
        live.received();
        QVERIFY(!live.protocol.Processing());
        onAddInfo = nullptr;
        // Processing was false, so the guard was released; bad already counts as read and only
        // good is handed now.
        live.received();
        QCOMPARE(handed, QStringList({"bad", "good"}));
        const QStringList errors = ErrorLogLines();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().endsWith(QStringLiteral("-TRumblaMainForm.Received:intake failed")));
    }

    void nestedPassIsRefusedAndLosesNothing()
    {
        Live live(target());
        live.companion.Add(QStringLiteral("first"));
        onAddInfo = [&live](const QString &line) {
            if (line == QLatin1String("first")) {
                live.companion.Add(QStringLiteral("second"));
                live.received();  // a message handled inside the pass
            }
        };
        // The inner message comes while the outer pass runs and is refused; second is still handed
        // exactly once, after first.
        live.received();
        QCOMPARE(handed, QStringList({"first", "second"}));
    }

    void areaCode_data()
    {
        QTest::addColumn<int>("wParam");
        QTest::addColumn<QString>("code");
        QTest::newRow("999") << 999 << "999";
        QTest::newRow("7") << 7 << "7";
        QTest::newRow("0") << 0 << "0";
        // 1000 and -1 leave the handed code empty, and the log line then ends after the colon and
        // space.
        QTest::newRow("1000") << 1000 << "";
        QTest::newRow("-1") << -1 << "";
    }
    void areaCode()
    {
        QFETCH(int, wParam);
        QFETCH(QString, code);
        TCompanionProtocol protocol(target());
        protocol.Dispatch(CompanionMessage::SendAreaCode, wParam, 0);
        QCOMPARE(handedArea, code);
        QCOMPARE(page, QStringList(QStringLiteral("AreaCode: ") + code));
    }

    // A fault in any message's handler, or in a reading pass, leaves exactly one line under
    // the handler's label and stays there.
    void faultInMessageLeavesOneLine_data()
    {
        namespace M = CompanionMessage;
        QTest::addColumn<quint32>("message");
        QTest::addColumn<QString>("label");
        QTest::newRow("Show") << M::ShowNow << "TRumblaMainForm.ShowNow";
        QTest::newRow("reading pass") << M::Received << "TRumblaMainForm.Received";
        QTest::newRow("Close") << M::CloseNow << "TRumblaMainForm.CloseNow";
        QTest::newRow("area code") << M::SendAreaCode << "TRumblaMainForm.SendAreaCode";
        QTest::newRow("test pass") << M::TestSend << "TRumblaMainForm.TestSend";
        QTest::newRow("Init") << M::MMF_Init << "TRumblaMainForm.MMF_Init";
        QTest::newRow("popup") << M::PopupCondition << "TRumblaMainForm.PopupCondition";
    }
    void faultInMessageLeavesOneLine()
    {
        QFETCH(quint32, message);
        QFETCH(QString, label);
        Live live(failingTarget());
        live.companion.Add(QStringLiteral("live line"));
        // Both sections hold a line, so the reading pass and the test pass each reach the failing
        // intake.
        live.protocol.CreateTestMMT();
        live.protocol.TestPushToMMF(QStringLiteral("test line"));
        // wParam 7 lies within the codes areaCode accepts, so SendAreaCode also reaches the
        // failing target.
        live.protocol.Dispatch(message, 7, 0);
        const QStringList errors = ErrorLogLines();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().endsWith(QLatin1Char('-') + label + QStringLiteral(":injected")),
                 qPrintable(errors.first()));
    }

    // The same for the handlers of the windows that Qt calls.
    void faultInWindowLeavesOneLine_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("close question") << "TRumblaMainForm.FormCloseQuery";
        QTest::newRow("new account") << "TSendMailForm.AccountCreate";
    }
    void faultInWindowLeavesOneLine()
    {
        QFETCH(QString, label);
        TRumblaProgram program(false);
        program.MainForm().SetPrompter(std::make_unique<FailingPrompter>());
        program.SendMailForm().SetPrompter(std::make_unique<FailingPrompter>());
        // FormCloseQuery is reached through the tray's quit item and AccountCreate through the
        // account tool button; either way the sender keeps running.
        if (label == QLatin1String("TRumblaMainForm.FormCloseQuery"))
            program.MainForm().N3Click();
        else
            Gui::find<QAction>(program.SendMailForm(), "ToolButton1")->trigger();
        const QStringList errors = ErrorLogLines();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().endsWith(QLatin1Char('-') + label + QStringLiteral(":injected")),
                 qPrintable(errors.first()));
        QVERIFY(!program.Sender().Stopping());
    }

    // A companion's magnitude beyond the box's range shows as sent and is decided at the
    // range's end, as the up-down position always did.
    void popupBeyondTheRanges()
    {
        TMMFileStringList companion(true, false);
        TRumblaProgram program(false);
        QVERIFY(program.Listen());
        // 20 + 65536 * 30 puts 20 in the low 16 bits and 30 in the high ones. The message is
        // posted, so QTRY waits for the event loop to deliver it.
        QVERIFY(PostCompanionMessage(CompanionMessage::PopupCondition, 20 + 65536 * 30, 6));
        TReportPath &reports = program.Reports();
        QTRY_COMPARE(reports.Conditions.Shakeye.Mag, 20);
        TSendMailForm &settings = program.SendMailForm();
        QCOMPARE(Gui::find<QLineEdit>(settings, "Edit4")->text(), QStringLiteral("10.0"));
        QCOMPARE(Gui::find<QLineEdit>(settings, "Edit3")->text(), QStringLiteral("15.0"));
        const TConditionView inForce = reports.Conditions.InForce();
        QCOMPARE(inForce.Mag, 18);
        QCOMPARE(inForce.Shindo, 14);
        QVERIFY(inForce.MagEnabled && inForce.ShindoEnabled);
        SharedSection::unlink(QString::fromLatin1(LiveSectionName));
    }

    void testChannelStartsEmptyEachTime()
    {
        TCompanionProtocol protocol(target());
        protocol.CreateTestMMT();
        protocol.TestPushToMMF(QStringLiteral("t1"));
        protocol.TestPushToMMF(QStringLiteral("t2"));
        protocol.Dispatch(CompanionMessage::TestSend, 0, 0);
        // Making the section again empties it, so the second pass hands only t3; test passes write
        // nothing to the log page.
        protocol.CreateTestMMT();
        protocol.TestPushToMMF(QStringLiteral("t3"));
        protocol.Dispatch(CompanionMessage::TestSend, 0, 0);
        QCOMPARE(handed, QStringList({"t1", "t2", "t3"}));
        QVERIFY(page.isEmpty());
    }

    void closePolicy()
    {
        TRumblaProgram program(false);
        TRumblaMainForm &mainForm = program.MainForm();
        auto prompter = std::make_unique<ScriptedPrompter>();
        prompter->answers << QMessageBox::No;
        ScriptedPrompter *asked = prompter.get();
        mainForm.SetPrompter(std::move(prompter));
        program.Start();

        mainForm.N3Click();  // the tray menu's "終了", answered No
        QVERIFY(mainForm.isVisible());
        QVERIFY(!program.Sender().Stopping());
        QCOMPARE(asked->shown, QStringList(QStringLiteral("Rumblaの終了はShakeyeが制御します。本当に終了しますか？")));

        // CloseNow hides the window and stops the sender without a second question, and the
        // settings memo records Close.
        program.Protocol().Dispatch(CompanionMessage::CloseNow, 0, 0);  // no question
        QVERIFY(!mainForm.isVisible());
        QVERIFY(program.Sender().Stopping());
        QCOMPARE(asked->shown.size(), 1);
        const auto *memo = Gui::find<QPlainTextEdit>(program.SendMailForm(), "Memo1");
        QVERIFY(memo->toPlainText().split(QLatin1Char('\n')).contains(QStringLiteral("Close")));
    }

    // The companion's messages reach the report path and the settings window through the
    // program's own wiring, the one main() uses.
    void companionMessagesReachTheReportPath()
    {
        TMMFileStringList companion(true, false);  // the section is there before the program
        TRumblaProgram program(false);
        QVERIFY(program.Listen());
        const QString line = ReportLine();
        companion.Add(line);
        // Messages go through PostCompanionMessage and the event loop here, so each check waits
        // with QTRY; the line already in the section becomes the single report's HoList.
        QVERIFY(PostCompanionMessage(CompanionMessage::Received, 0, 0));
        TReportPath &reports = program.Reports();
        QTRY_COMPARE(reports.InfoList.size(), 1);
        QCOMPARE(reports.InfoList.first().HoList, QStringList(line));

        QVERIFY(PostCompanionMessage(CompanionMessage::PopupCondition, 8 + 65536 * 10, 5));
        QTRY_COMPARE(reports.Conditions.Shakeye.Mag, 8);
        QVERIFY(reports.Conditions.InForce().KeihoOnly);
        QVERIFY(Gui::find<QRadioButton>(program.SendMailForm(), "RadioButton5")->isChecked());

        QVERIFY(PostCompanionMessage(CompanionMessage::SendAreaCode, 350, 0));
        QTRY_COMPARE(reports.ComposeState.AreaCode, QStringLiteral("350"));

        // Set by hand so that clearing it by MMF_Init can be seen.
        reports.ComposeState.AlreadySent = true;
        QVERIFY(PostCompanionMessage(CompanionMessage::MMF_Init, 0, 0));
        QTRY_VERIFY(!reports.ComposeState.AlreadySent);

        QVERIFY(!program.SendMailForm().isVisible());
        QVERIFY(PostCompanionMessage(CompanionMessage::ShowNow, 0, 0));
        QTRY_VERIFY(program.SendMailForm().isVisible());
        SharedSection::unlink(QString::fromLatin1(LiveSectionName));
    }

    void unreadableSettingsFileIsLeftAlone()
    {
        // A settings "file" that cannot be read: a folder in its place.
        const QString path = dir.filePath(QStringLiteral("Rumbla.ini"));
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path + QStringLiteral("/keep")));
        {
            // Reading fails on the folder: SettingsFile tests false, the folder outlives the
            // program, and one FormCreate error is logged.
            TRumblaProgram program(false);
            QVERIFY(!program.SettingsFile());
        }
        QVERIFY(QFileInfo(path + QStringLiteral("/keep")).isDir());
        const QStringList errors = ErrorLogLines();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("TRumblaMainForm.FormCreate:")));
        QDir(path).removeRecursively();
    }

    // A damaged settings file still arms the relay. It is replaced only for a change made
    // in the run, and then its original is kept beside it.
    void damagedSettingsFileIsReplacedOnlyForAChange_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("a setting changed") << true;
    }
    void damagedSettingsFileIsReplacedOnlyForAChange()
    {
        QFETCH(bool, change);
        const QString path = dir.filePath(QStringLiteral("Rumbla.ini"));
        const QString copy = path + QStringLiteral(".bad");
        QFile::remove(copy);
        // As a Linux editor writes it, with a stray byte in a comment and in the account.
        const QByteArray original = "; caf\xE9\n[SendMail]\nAccountCount=1\nAccountIndex=0\n[Account000]\n"
                                    "Name=中継\nServer=smtp\xFF.example.jp\n[Contents]\nSubjectTitle=地震\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(original), original.size());
        }
        {
            // Scoped so the file is checked only after the program has ended.
            TRumblaProgram program(false);
            auto *account = Gui::find<QComboBox>(program.SendMailForm(), "ComboBox2");
            QCOMPARE(account->currentText(), QStringLiteral("中継"));
            if (change)
                Gui::find<QLineEdit>(program.SendMailForm(), "SubjectTitleBox")->setText(QStringLiteral("速報"));
        }
        const QStringList errors = ErrorLogLines();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("-TRumblaMainForm.FormCreate:"))
                     && errors.first().contains(QStringLiteral("lines 1, 7")),
                 qPrintable(errors.first()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        if (!change) {
            QCOMPARE(written, original);
            QVERIFY(!QFile::exists(copy));
            return;
        }
        // Once a change was made the file is rewritten with U+FFFD for the bad byte, and the
        // original bytes are kept in the .bad copy.
        const QString text = QString::fromUtf8(written);
        QVERIFY2(text.contains(QStringLiteral("\nSubjectTitle=速報\n"))
                     && text.contains(QStringLiteral("\nServer=smtp\uFFFD.example.jp\n")),
                 qPrintable(text));
        QFile kept(copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), original);
    }

    // Qt's own buttons speak Japanese: the real close question, and the theme's texts.
    void standardButtonsInJapanese()
    {
        TRumblaProgram program(false);
        QStringList buttons;
        // Runs inside the close question's own modal loop: it reads the box's buttons and answers
        // No; sorting makes the check independent of button order.
        QTimer::singleShot(0, [&buttons] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->button(QMessageBox::No)->click();
        });
        program.MainForm().N3Click();
        QVERIFY(!program.Sender().Stopping());
        buttons.sort();
        QCOMPARE(buttons, QStringList({"いいえ(&N)", "はい(&Y)"}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    }

    // Without a tray (as offscreen) closing the settings window would end the relay: the user
    // is asked first; はい is the program's normal end, which writes the settings.
    void closingSettingsWithoutTrayAsksFirst_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("いいえ keeps it open") << QMessageBox::No;
        QTest::newRow("はい ends the program") << QMessageBox::Yes;
    }

    void closingSettingsWithoutTrayAsksFirst()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        const QString ini = dir.filePath(QStringLiteral("Rumbla.ini"));
        QFile::remove(ini);
        {
            TRumblaProgram program(false);
            TSendMailForm &settings = program.SendMailForm();
            auto prompter = std::make_unique<ScriptedPrompter>();
            prompter->answers << answer;
            ScriptedPrompter *asked = prompter.get();
            settings.SetPrompter(std::move(prompter));
            program.Start();
            // The settings window is waited for because Start shows it only after the picture goes
            // away.
            QTRY_VERIFY_WITH_TIMEOUT(settings.isVisible(), 5000);
            Gui::find<QLineEdit>(settings, "SubjectTitleBox")->setText(QStringLiteral("終了前"));
            if (answer == QMessageBox::No) {
                // close() returns false because the answer No refused it, and the window stays.
                QVERIFY(!settings.close());
                QVERIFY(settings.isVisible());
                QVERIFY(!program.Sender().Stopping());
                // The companion's close still ends it without a question, also when Qt's quit
                // closes the window at the end.
                QTimer::singleShot(0, &settings, [&program] {
                    program.Protocol().Dispatch(CompanionMessage::CloseNow, 0, 0);
                });
            } else {
                QTimer::singleShot(0, &settings, [&settings] { settings.close(); });
            }
            QTimer::singleShot(10000, &settings, [] { QCoreApplication::exit(1); });  // never reached when it works
            // exec runs until the program ends itself, and a hang exits with 1 so the compare
            // fails instead of blocking. In both rows the one question asked is the settings
            // window's.
            QCOMPARE(QCoreApplication::exec(), 0);
            QCOMPARE(asked->shown, QStringList(QStringLiteral("終了すると地震速報のメール送信も止まります。")));
            QVERIFY(program.Sender().Stopping());
            QVERIFY(!program.MainForm().isVisible());
        }
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The settings written at the normal end hold the title typed before it.
        QVERIFY(FromAnsi(file.readAll()).contains(QStringLiteral("SubjectTitle=終了前")));
    }

    // The tray menu's item and the recipient page's check box switch one entry on disk.
    void startAtLoginFromMenuAndPage()
    {
        SavedEnv savedConfig("XDG_CONFIG_HOME");
        QTemporaryDir config;
        // The autostart entry goes under this temporary config folder; SavedEnv puts the variable
        // back afterwards.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QString entry = config.filePath(QStringLiteral("autostart/org.rumbla.relay.desktop"));
        TRumblaProgram program(false);
        QMenu *menu = program.MainForm().TrayIcon().contextMenu();
        auto *item = Gui::find<QAction>(*menu, "AutoStartItem");
        QCOMPARE(item->text(), QStringLiteral("ログイン時に起動"));
        QVERIFY(item->isCheckable());
        item->trigger();
        QVERIFY(item->isChecked());
        QVERIFY(QFile::exists(entry));

        TSendMailForm &settings = program.SendMailForm();
        Gui::choosePage(settings, "RecipientsPage");
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        auto *check = Gui::find<QCheckBox>(settings, "AutoStartCheck");
        QCOMPARE(check->text(), QStringLiteral("ログイン時に起動"));
        QVERIFY(check->isChecked());
        Gui::click(check);
        QVERIFY(!check->isChecked());
        QVERIFY(!QFile::exists(entry));
        // The menu item is refreshed from disk only when the menu is about to show, so it shows
        // the page's change only after this signal.
        emit menu->aboutToShow();
        QVERIFY(!item->isChecked());
        Gui::click(check);
        QVERIFY(QFile::exists(entry));
        emit menu->aboutToShow();
        QVERIFY(item->isChecked());
        QCOMPARE(ErrorLogLines(), QStringList());
    }

    // While the start-up balloon shows, a click on the icon still gives the menu (some trays
    // report it as a click on the balloon first); only the balloon itself opens the window.
    void trayAnswersWhileTheBalloonShows_data()
    {
        QTest::addColumn<QList<int>>("clicks");  // activation reasons; -1 for the balloon
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("window");
        const int balloon = -1;
        QTest::newRow("right click") << QList<int>{balloon, QSystemTrayIcon::Context} << true << false;
        QTest::newRow("left click") << QList<int>{balloon, QSystemTrayIcon::Trigger} << true << false;
        QTest::newRow("the balloon") << QList<int>{balloon} << false << true;
        QTest::newRow("right click, no balloon") << QList<int>{QSystemTrayIcon::Context} << true << false;
    }

    void trayAnswersWhileTheBalloonShows()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(bool, menu);
        QFETCH(bool, window);
        TRumblaProgram program(true);
        TRumblaMainForm &mainForm = program.MainForm();
        QSystemTrayIcon &icon = mainForm.TrayIcon();
        QSignalSpy requested(&mainForm, &TRumblaMainForm::settingsRequested);
        // Signals are sent in row order; a balloon click followed by any activation still opens
        // the menu.
        for (const int click : clicks) {
            if (click < 0)
                emit icon.messageClicked();
            else
                emit icon.activated(QSystemTrayIcon::ActivationReason(click));
        }
        QCOMPARE(icon.contextMenu()->isVisible(), menu);
        // The balloon's click is weighed on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(&mainForm, QEvent::MetaCall);
        QCOMPARE(requested.size(), int(window));
        icon.contextMenu()->hide();
    }

    void startUpPictureMovesToTheTray_data()
    {
        QTest::addColumn<StartView>("view");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("a start by hand") << StartView::Picture << false;
        QTest::newRow("a start at login") << StartView::PictureAtLogin << true;
    }

    void startUpPictureMovesToTheTray()
    {
        QFETCH(StartView, view);
        QFETCH(bool, minimized);
        {
            TRumblaProgram program(true);
            TRumblaMainForm &mainForm = program.MainForm();
            TSendMailForm &settings = program.SendMailForm();
            // The tooltip, the memo's Handle line and the settings file written at the end show
            // the start ran; the picture hides within five seconds.
            program.Start(view);
            QCOMPARE(mainForm.TrayIcon().toolTip(), QStringLiteral("Rumbla(Debug)"));
            const auto *memo = Gui::find<QPlainTextEdit>(settings, "Memo1");
            QVERIFY(memo->toPlainText().startsWith(QStringLiteral("Handle: ")));
            QTRY_VERIFY_WITH_TIMEOUT(!mainForm.isVisible(), 5000);
            // The offscreen desktop has no tray: the settings window keeps the program reachable,
            // out of the way after a start at login.
            QVERIFY(settings.isVisible());
            QCOMPARE(settings.isMinimized(), minimized);
        }
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Rumbla.ini"))));
    }

    // Headless: no picture, no tray icon; the companion still reaches the settings window.
    void headlessStartShowsNothing()
    {
        TRumblaProgram program(false);
        TRumblaMainForm &mainForm = program.MainForm();
        TSendMailForm &settings = program.SendMailForm();
        // Nothing is shown and the icon stays hidden; a ShowNow dispatched directly shows the
        // settings window only.
        program.Start(StartView::Nothing);
        QVERIFY(!mainForm.isVisible());
        QVERIFY(!mainForm.TrayIcon().isVisible());
        QVERIFY(!settings.isVisible());
        program.Protocol().Dispatch(CompanionMessage::ShowNow, 0, 0);
        QVERIFY(settings.isVisible());
        QVERIFY(!mainForm.isVisible());
    }
};

// QTEST_MAIN builds the application and runs each private slot as a test, with init before and
// cleanup after each one.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
