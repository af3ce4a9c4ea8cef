// The README's "Try it" walk-through, step by step on the real windows of a first start.
#include "app/rumblaprogram.h"
#include "savedglobals.h"
#include "settings/sendmailform.h"
#include "simulation/rumblatestform.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

template <typename T>
T *child(const QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

void clickBox(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void type(QLineEdit *box, const QString &text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
}

} // namespace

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
        auto *pages = child<QTabWidget>(settings, "PageControl1");

        // 2. An account (name asked for, any server), a ticked recipient, own conditions
        //    with a low magnitude threshold.
        pages->setCurrentIndex(1);
        QTimer::singleShot(0, [] {
            auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            type(prompt->findChild<QLineEdit *>(), QStringLiteral("try"));
            prompt->accept();
        });
        auto *toolBar = child<QToolBar>(settings, "ToolBar1");
        QTest::mouseClick(toolBar->widgetForAction(child<QAction>(settings, "ToolButton1")), Qt::LeftButton);
        type(child<QLineEdit>(settings, "MailServerBox"), QStringLiteral("smtp.example.jp"));
        QTest::mouseClick(toolBar->widgetForAction(child<QAction>(settings, "ToolButton2")), Qt::LeftButton);

        pages->setCurrentIndex(2);
        type(child<QLineEdit>(settings, "AddressToAddBox"), QStringLiteral("me@example.jp"));
        QTest::mouseClick(child<QPushButton>(settings, "Button1"), Qt::LeftButton);

        pages->setCurrentIndex(0);
        clickBox(child<QRadioButton>(settings, "RadioButton4"));
        clickBox(child<QCheckBox>(settings, "CheckBox13"));
        auto *magnitude = child<QLineEdit>(settings, "Edit4");
        magnitude->setFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(magnitude, Qt::Key_Down);
        QCOMPARE(magnitude->text(), QStringLiteral("3.0"));

        // 3. "Simulation" opens the window "送信テスト".
        pages->setCurrentIndex(2);
        QTest::mouseClick(child<QPushButton>(settings, "Button16"), Qt::LeftButton);
        TRumblaTestForm &simulation = program.TestForm();
        QVERIFY(simulation.isVisible());
        QCOMPARE(simulation.windowTitle(), QStringLiteral("送信テスト"));

        // 4. "ログに「送信」", then "開始"; the series' minutes pass at once.
        QDateTime now = QDateTime::currentDateTime();
        simulation.SetClock([&now] { return now; });
        clickBox(child<QCheckBox>(simulation, "CheckBox2"));
        QTest::mouseClick(child<QPushButton>(simulation, "Button1"), Qt::LeftButton);
        now = now.addSecs(600);

        // 5. The log page shows each report and the mail it would have sent.
        pages->setCurrentIndex(4);
        auto *log = child<QPlainTextEdit>(*pages->widget(4), "Memo1");
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QStringLiteral("Account: try")), 15000);
        const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
        const int at = lines.indexOf(QStringLiteral("Account: try"));
        QCOMPARE(lines.value(at + 1), QStringLiteral("To: me@example.jp"));
        QVERIFY2(lines.value(at + 3).contains(QStringLiteral("三陸沖")), qPrintable(lines.value(at + 3)));
    }
};

QTEST_MAIN(TryItTest)
#include "tst_tryit.moc"
