#include "app/companionprotocol.h"
#include "app/rumblamainform.h"
#include "app/rumblaprogram.h"
#include "common/ansi.h"
#include "savedenv.h"
#include "common/globals.h"
#include "common/inifile.h"
#include "common/log.h"
#include "savedglobals.h"
#include "platform/companionmessages.h"
#include "platform/companionpost.h"
#include "platform/sharedsection.h"
#include "settings/prompter.h"
#include "settings/sendmailform.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QTabWidget>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

namespace {

// Answers the close question from a script.
class AnswerPrompter : public TPrompter
{
public:
    explicit AnswerPrompter(QMessageBox::StandardButton answer) : FAnswer(answer) {}
    void ShowMessage(const QString &) override {}
    QMessageBox::StandardButton Warning(const QString &text, QMessageBox::StandardButtons) override
    {
        asked << text;
        return FAnswer;
    }
    std::optional<QString> InputText(const QString &, const QString &) override { return {}; }
    QStringList asked;

private:
    QMessageBox::StandardButton FAnswer;
};

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QStringList page;     // log-page lines
    QStringList handed;   // lines handed to the intake
    int alreadySentCleared = 0;
    std::function<void(const QString &)> onAddInfo;

    TCompanionTarget target()
    {
        return TCompanionTarget{
            [this](const QString &line) { handed << line; if (onAddInfo) onAddInfo(line); },
            [] {}, [] {}, [](quint32, quint32) {},
            [this] { ++alreadySentCleared; },
        };
    }

    // The companion's writer on the live section and our reader, in that order.
    struct Live
    {
        TMMFileStringList companion{true, false};
        TCompanionProtocol protocol;
        explicit Live(TCompanionTarget t) : protocol(std::move(t))
        {
            protocol.MMF_List = std::make_unique<TMMFileStringList>(false, false);
        }
        ~Live() { SharedSection::unlink(QString::fromLatin1(LiveSectionName)); }
    };

    std::unique_ptr<SavedGlobals> saved;  // whatever a test changes goes back after it

private slots:
    void init()
    {
        saved = std::make_unique<SavedGlobals>();
        ExeDir = dir.path();
        page.clear();
        handed.clear();
        alreadySentCleared = 0;
        onAddInfo = nullptr;
        SetLogPageSink([this](const QString &line) { page << line; });
    }
    void cleanup()
    {
        SetLogPageSink({});
        saved.reset();
    }

    void receivedReadsEveryNewEntryInOrder()
    {
        Live live(target());
        for (const char *line : {"a1", "a2", "a3"})
            live.companion.Add(QString::fromLatin1(line));
        live.protocol.Received();
        QCOMPARE(handed, QStringList({"a1", "a2", "a3"}));
        live.protocol.Received();
        QCOMPARE(handed.size(), 3);
        QCOMPARE(page, QStringList({"Received", "Received"}));
    }

    void initRestartsAtEntryZero()
    {
        Live live(target());
        live.companion.Add(QStringLiteral("old1"));
        live.companion.Add(QStringLiteral("old2"));
        live.companion.Add(QStringLiteral("old3"));
        live.protocol.Received();
        // A list that shrank without init is not read until it grows beyond the old position.
        live.companion.Clear();
        live.companion.Add(QStringLiteral("new1"));
        live.companion.Add(QStringLiteral("new2"));
        live.protocol.Received();
        QCOMPARE(handed.size(), 3);
        live.protocol.Dispatch(CompanionMessage::MMF_Init, 0, 0);
        live.protocol.Dispatch(CompanionMessage::Received, 0, 0);
        QCOMPARE(handed.mid(3), QStringList({"new1", "new2"}));
        QCOMPARE(alreadySentCleared, 1);
        QVERIFY(page.contains(QStringLiteral("Init")));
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
        live.protocol.Received();
        QVERIFY(!live.protocol.FProcessing);
        live.protocol.Received();
        QCOMPARE(handed, QStringList({"bad", "good"}));
    }

    void nestedPassIsRefusedAndLosesNothing()
    {
        Live live(target());
        live.companion.Add(QStringLiteral("first"));
        onAddInfo = [&live](const QString &line) {
            if (line == QLatin1String("first")) {
                live.companion.Add(QStringLiteral("second"));
                live.protocol.Received();  // a message handled inside the pass
            }
        };
        live.protocol.Received();
        QCOMPARE(handed, QStringList({"first", "second"}));
    }

    void areaCode_data()
    {
        QTest::addColumn<int>("wParam");
        QTest::addColumn<QString>("code");
        QTest::newRow("999") << 999 << "999";
        QTest::newRow("7") << 7 << "7";
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("1000") << 1000 << "";
        QTest::newRow("-1") << -1 << "";
    }
    void areaCode()
    {
        QFETCH(int, wParam);
        QFETCH(QString, code);
        TCompanionProtocol protocol(target());
        protocol.Dispatch(CompanionMessage::SendAreaCode, wParam, 0);
        QCOMPARE(AreaCode, code);
        QCOMPARE(page, QStringList(QStringLiteral("AreaCode: ") + code));
    }

    void testChannelStartsEmptyEachTime()
    {
        TCompanionProtocol protocol(target());
        protocol.CreateTestMMT();
        protocol.TestPushToMMF(QStringLiteral("t1"));
        protocol.TestPushToMMF(QStringLiteral("t2"));
        protocol.Dispatch(CompanionMessage::TestSend, 0, 0);
        protocol.CreateTestMMT();
        protocol.TestPushToMMF(QStringLiteral("t3"));
        protocol.TestSend();
        QCOMPARE(handed, QStringList({"t1", "t2", "t3"}));
        QVERIFY(page.isEmpty());
    }

    void closePolicy()
    {
        TRumblaProgram program(false);
        TRumblaMainForm &mainForm = program.MainForm();
        auto prompter = std::make_unique<AnswerPrompter>(QMessageBox::No);
        AnswerPrompter *asked = prompter.get();
        mainForm.SetPrompter(std::move(prompter));
        program.Start();

        mainForm.N3Click();  // the tray menu's "終了", answered No
        QVERIFY(mainForm.isVisible());
        QVERIFY(!AppClosing);
        QCOMPARE(asked->asked, QStringList(QStringLiteral("Rumblaの終了はShakeyeが制御します。本当に終了しますか？")));

        program.Protocol().Dispatch(CompanionMessage::CloseNow, 0, 0);  // no question
        QVERIFY(!mainForm.isVisible());
        QVERIFY(AppClosing);
        QCOMPARE(asked->asked.size(), 1);
        const auto *memo = program.SendMailForm().findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
        QVERIFY(memo->toPlainText().split(QLatin1Char('\n')).contains(QStringLiteral("Close")));
    }

    // The companion's messages reach the report path and the settings window through the
    // program's own wiring, the one main() uses.
    void companionMessagesReachTheReportPath()
    {
        TMMFileStringList companion(true, false);  // the section is there before the program
        TRumblaProgram program(false);
        QVERIFY(program.Listen());
        const QString line = QStringLiteral("2,20140112214522,3,1,20140112214545");
        companion.Add(line);
        QVERIFY(PostCompanionMessage(CompanionMessage::Received, 0, 0));
        TReportPath &reports = program.SendMailForm().Reports();
        QTRY_COMPARE(reports.InfoList.size(), 1);
        QCOMPARE(reports.InfoList.first().HoList, QStringList(line));

        QVERIFY(PostCompanionMessage(CompanionMessage::PopupCondition, 8 + 65536 * 10, 5));
        QTRY_COMPARE(reports.Conditions.Shakeye.Mag, 8);
        QVERIFY(program.SendMailForm().ConditionView().KeihoOnly);  // the page shows the set in force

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
            TRumblaProgram program(false);
            QVERIFY(!IniFile);
            QCOMPARE(program.SendMailForm().ReadIni(), -1);
        }
        QVERIFY(QFileInfo(path + QStringLiteral("/keep")).isDir());
        const QStringList errors = page.filter(QStringLiteral("ERROR - "));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("TRumblaMainForm.FormCreate:")));
        QDir(path).removeRecursively();
    }

    // Qt's own buttons speak Japanese: the real close question, and the theme's texts.
    void standardButtonsInJapanese()
    {
        TRumblaProgram program(false);
        QStringList buttons;
        QTimer::singleShot(0, [&buttons] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->button(QMessageBox::No)->click();
        });
        program.MainForm().N3Click();
        QVERIFY(!AppClosing);
        buttons.sort();
        QCOMPARE(buttons, QStringList({"いいえ(&N)", "はい(&Y)"}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    }

    // Without a tray (as offscreen) closing the settings window is the program's normal
    // end: the loop ends with 0 and the settings are written.
    void closingSettingsWithoutTrayEndsTheProgram()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        const QString ini = dir.filePath(QStringLiteral("Rumbla.ini"));
        QFile::remove(ini);
        {
            TRumblaProgram program(false);
            program.Start();
            TSendMailForm &settings = program.SendMailForm();
            QTRY_VERIFY_WITH_TIMEOUT(settings.isVisible(), 5000);
            settings.findChild<QLineEdit *>(QStringLiteral("SubjectTitleBox"))->setText(QStringLiteral("終了前"));
            QTimer::singleShot(0, &settings, [&settings] { settings.close(); });
            QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // never reached when it works
            QCOMPARE(QCoreApplication::exec(), 0);
            QVERIFY(AppClosing);
            QVERIFY(!program.MainForm().isVisible());
        }
        AppClosing = false;
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(FromAnsi(file.readAll()).contains(QStringLiteral("SubjectTitle=終了前")));
    }

    // The tray menu's item and the recipient page's check box switch one entry on disk.
    void startAtLoginFromMenuAndPage()
    {
        SavedEnv savedConfig("XDG_CONFIG_HOME");
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QString entry = config.filePath(QStringLiteral("autostart/org.rumbla.relay.desktop"));
        TRumblaProgram program(false);
        QMenu *menu = program.MainForm().TrayIcon().contextMenu();
        auto *item = menu->findChild<QAction *>(QStringLiteral("AutoStartItem"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("ログイン時に起動"));
        QVERIFY(item->isCheckable());
        item->trigger();
        QVERIFY(item->isChecked());
        QVERIFY(QFile::exists(entry));

        TSendMailForm &settings = program.SendMailForm();
        settings.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        auto *check = settings.findChild<QCheckBox *>(QStringLiteral("AutoStartCheck"));
        QCOMPARE(check->text(), QStringLiteral("ログイン時に起動"));
        QVERIFY(check->isChecked());
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
        QVERIFY(!check->isChecked());
        QVERIFY(!QFile::exists(entry));
        emit menu->aboutToShow();
        QVERIFY(!item->isChecked());
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
        QVERIFY(QFile::exists(entry));
        emit menu->aboutToShow();
        QVERIFY(item->isChecked());
        QVERIFY(page.filter(QStringLiteral("ERROR - ")).isEmpty());
    }

    void startUpPictureMovesToTheTray()
    {
        {
            TRumblaProgram program(true);
            TRumblaMainForm &mainForm = program.MainForm();
            TSendMailForm &settings = program.SendMailForm();
            program.Start();
            QCOMPARE(mainForm.TrayIcon().toolTip(), QStringLiteral("Rumbla(Debug)"));
            const auto *memo = settings.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
            QVERIFY(memo->toPlainText().startsWith(QStringLiteral("Handle: ")));
            QTRY_VERIFY_WITH_TIMEOUT(!mainForm.isVisible(), 5000);
            // The offscreen desktop has no tray: the settings window keeps the program reachable.
            QVERIFY(settings.isVisible());
        }
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Rumbla.ini"))));
        QVERIFY(!IniFile);
    }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
