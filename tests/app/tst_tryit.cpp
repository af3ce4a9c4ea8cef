// The README's "Try it" walk-through, step by step on the real windows of a first start.
#include "app/rumblaprogram.h"
#include "guidriver.h"
#include "savedglobals.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TryItTest : public QObject
{
    Q_OBJECT

private slots:
    void madeUpEarthquakeEndsInAMail()
    {
        SavedGlobals saved;
        QTemporaryDir dir;
        ExeDir = dir.path();  // no settings file: a first start
        TRumblaProgram program(false);
        program.Start();

        // 1. Without a tray the settings window comes up after the start-up picture.
        TSendMailForm &settings = program.SendMailForm();
        QTRY_VERIFY_WITH_TIMEOUT(settings.isVisible(), 5000);

        // 2. An account (name asked for, any server, the sender's address), a ticked recipient,
        //    own conditions with a low magnitude threshold.
        Gui::choosePage(settings, "AccountPage");
        QTimer::singleShot(0, [] {
            auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            Gui::typeInto(prompt->findChild<QLineEdit *>(), QStringLiteral("try"));
            prompt->accept();
        });
        Gui::clickAction(settings, "ToolButton1");
        Gui::typeInto(Gui::find<QLineEdit>(settings, "MailServerBox"), QStringLiteral("smtp.example.jp"));
        Gui::typeInto(Gui::find<QLineEdit>(settings, "LabeledEdit2"), QStringLiteral("quake@example.jp"));
        Gui::clickAction(settings, "ToolButton2");

        Gui::choosePage(settings, "RecipientsPage");
        Gui::typeInto(Gui::find<QLineEdit>(settings, "AddressToAddBox"), QStringLiteral("me@example.jp"));
        Gui::click(Gui::find<QPushButton>(settings, "Button1"));

        Gui::choosePage(settings, "ConditionsPage");
        Gui::click(Gui::find<QRadioButton>(settings, "RadioButton4"));
        Gui::click(Gui::find<QCheckBox>(settings, "CheckBox13"));
        auto *magnitude = Gui::find<QLineEdit>(settings, "Edit4");
        magnitude->setFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(magnitude, Qt::Key_Down);
        QCOMPARE(magnitude->text(), QStringLiteral("3.0"));

        // 3. "Simulation" opens the window "送信テスト".
        Gui::choosePage(settings, "RecipientsPage");
        Gui::click(Gui::find<QPushButton>(settings, "Button16"));
        TRumblaTestForm &simulation = program.TestForm();
        QVERIFY(simulation.isVisible());
        QCOMPARE(simulation.windowTitle(), QStringLiteral("送信テスト"));

        // 4. "ログに「送信」", then "開始"; the series' minutes pass at once.
        QDateTime now = QDateTime::currentDateTime();
        simulation.SetClock([&now] { return now; });
        Gui::click(Gui::find<QCheckBox>(simulation, "CheckBox2"));
        Gui::click(Gui::find<QPushButton>(simulation, "Button1"));
        now = now.addSecs(600);

        // 5. The log page shows each report and the mail it would have sent.
        auto *log = Gui::find<QPlainTextEdit>(*Gui::choosePage(settings, "LogPage"), "Memo1");
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QStringLiteral("Account: try")), 15000);
        const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
        const int at = lines.indexOf(QStringLiteral("Account: try"));
        QCOMPARE(lines.value(at + 1), QStringLiteral("To: me@example.jp"));
        QVERIFY2(lines.value(at + 3).contains(QStringLiteral("三陸沖")), qPrintable(lines.value(at + 3)));
    }
};

QTEST_MAIN(TryItTest)
#include "tst_tryit.moc"
