// Report lines entering the settings window, and the companion's popup conditions.
#include "formfixture.h"
#include "settings/conditionspage.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// A full report line whose field 10 holds the magnitude 7.2 and whose field 7 holds the place
// name; the expected subject below shows both as "三陸沖 M7.2".
const QString Line = QStringLiteral(
    "2,20140112214522,3,1,20140112214545,20140112214552,20140112214522,三陸沖,288,"
    "39.26N 146.42E,7.2,30,1.2,5弱,62.8,124.5,1,210211220,OK");

// Own conditions: magnitude 5.0 or more; one checked recipient, one account.
QString setup(const QString &addressExtra = QString(), const QString &contentsExtra = QString())
{
    // ConMagValue=10 is in half steps, so the magnitude threshold is 5.0. addressExtra lands at
    // the end of [AddressList] and contentsExtra at the end of [Contents].
    return QStringLiteral(
               "[SendMail]\r\nUseShakeyeCondition=0\r\nMagEnabled=1\r\nConMagValue=10\r\n"
               "AccountCount=1\r\nAccountIndex=0\r\n"
               "[AddressList]\r\nAddressCount=1\r\nAddress000=taro@example.jp\r\n")
           + addressExtra
           + QStringLiteral("[Account000]\r\nName=relay\r\nServer=127.0.0.1\r\n"
                            "[Contents]\r\nSubject=震央地名,マグニチュード,\r\nBody=報番号,\r\n")
           + contentsExtra;
}

QString withMagnitude(const QString &mag)
{
    // Only the one field is replaced after the comma split, so the other fields keep their places;
    // for example "4.9" swaps out just "7.2".
    QStringList items = Line.split(QLatin1Char(','));
    items[10] = mag;
    return items.join(QLatin1Char(','));
}

} // namespace

class ReportIntakeTest : public QObject
{
    Q_OBJECT

private slots:
    void intake_data();
    void intake();
    void sameLineTwiceQueuesTwoMails();
    void noRecipientLeavesConditionsUntested();
    void popupCondition();
};

void ReportIntakeTest::intake_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("mails");

    // An empty line is neither filed nor mailed.
    QTest::newRow("empty") << setup() << "" << 0 << 0;
    QTest::newRow("14 characters: shown only") << setup() << "2,201401122145" << 0 << 0;
    // Fifteen characters is the shortest line that gets filed. It lacks the fields the magnitude
    // test needs, so no mail follows.
    QTest::newRow("15 characters: filed, fails the conditions") << setup() << "2,2014011221452" << 1 << 0;
    QTest::newRow("meets the conditions") << setup() << Line << 1 << 1;
    // 4.9 is one tenth below the 5.0 threshold.
    QTest::newRow("below the threshold") << setup() << withMagnitude("4.9") << 1 << 0;
    // SendEach=0, appended inside [Contents], files the report but queues no mail for it.
    QTest::newRow("send once after the final report") << setup({}, "SendEach=0\r\n") << Line << 1 << 0;
}

void ReportIntakeTest::intake()
{
    QFETCH(QString, ini);
    QFETCH(QString, line);
    QFETCH(int, records);
    QFETCH(int, mails);
    FormFixture f(ini);
    TSendMailForm &form = f.open();
    form.AddInfo(line);
    // Every line, filed or not, is shown verbatim on the page.
    const QString page = f.find<QPlainTextEdit>("Memo1")->toPlainText();
    QCOMPARE(page, line);
    QCOMPARE(form.InfoList.size(), records);
    if (records)
        QCOMPARE(form.InfoList.first().ID, line.left(14));
    QCOMPARE(int(form.MailQueue.size()), mails);
    if (mails) {
        const TMailContent &mail = *form.MailQueue.front();
        QCOMPARE(mail.Subject, QStringLiteral("(Test)地震 三陸沖 M7.2"));
        QCOMPARE(mail.AddressList, QStringList(QStringLiteral("taro@example.jp")));
        QCOMPARE(mail.Account->Name, QStringLiteral("relay"));
        // Mails made from incoming reports carry no transcript file.
        QVERIFY(!mail.IdLogFile);
    }
}

void ReportIntakeTest::sameLineTwiceQueuesTwoMails()
{
    FormFixture f(setup());
    TSendMailForm &form = f.open();
    form.AddInfo(Line);
    form.AddInfo(Line);
    // A later report in the same record is still mailed at magnitude 0.0, because the record
    // already passed.
    form.AddInfo(withMagnitude("0.0"));  // the series passed the test once
    QCOMPARE(form.InfoList.size(), 1);
    // Each of the three lines lands in the one record's HoList; identical lines are not merged.
    QCOMPARE(form.InfoList.first().HoList.size(), 3);
    QCOMPARE(int(form.MailQueue.size()), 3);
}

void ReportIntakeTest::noRecipientLeavesConditionsUntested()
{
    // Check000=0 unchecks the only recipient. The report is filed, but the conditions are never
    // tested, so AlreadySent stays false.
    FormFixture f(setup(QStringLiteral("Check000=0\r\n")));
    TSendMailForm &form = f.open();
    form.AddInfo(Line);
    QCOMPARE(form.InfoList.size(), 1);
    QVERIFY(form.MailQueue.empty());
    QVERIFY(!form.ComposeState.AlreadySent);
}

void ReportIntakeTest::popupCondition()
{
    FormFixture f;  // no file: the companion's conditions are in force
    TSendMailForm &form = f.open();
    TConditionsPage *page = form.Conditions();
    // The first argument packs two half-step thresholds: the low part, 8, and the multiple of
    // 65536, 10, as the next lines read back.
    page->PopupCondition(8 + 65536 * 10, 5);
    QCOMPARE(page->ShakeyeMag, 8);
    QCOMPARE(page->ShakeyeShindo, 10);
    QVERIFY(page->ShakeyeKeiho);
    QVERIFY(page->ShakeyeShindoEnabled);
    QVERIFY(!page->ShakeyeMagEnabled);
    // 8 half steps show as "4.0" and 10 as "5.0".
    QCOMPARE(f.find<QLineEdit>("Edit4")->text(), QStringLiteral("4.0"));
    QCOMPARE(f.find<QLineEdit>("Edit3")->text(), QStringLiteral("5.0"));
    QVERIFY(f.find<QRadioButton>("RadioButton5")->isChecked());
    // With no file the companion's set is in force, so the view follows it.
    QVERIFY(form.ConditionView().KeihoOnly);

    page->PopupCondition(12 + 65536 * 3, 0);  // thresholds change, flags stay on
    QCOMPARE(page->ShakeyeMag, 12);
    QCOMPARE(page->ShakeyeShindo, 3);
    QVERIFY(page->ShakeyeKeiho && page->ShakeyeShindoEnabled && !page->ShakeyeMagEnabled);
    QCOMPARE(form.ConditionView().Mag, 12);

    // With the own conditions in force the page keeps showing them.
    FormFixture::clickButton(f.find<QRadioButton>("RadioButton4"));
    // Nothing is packed above 65536 here. The second argument 2 turns MagEnabled on, yet the own
    // set still governs the view.
    page->PopupCondition(18, 2);
    QVERIFY(page->ShakeyeMagEnabled);
    QCOMPARE(form.ConditionView().Mag, page->SelfMag);
}

// Hands a fresh test object to a caller, since this file has no QTEST_MAIN.
std::unique_ptr<QObject> NewReportIntakeTest()
{
    return std::make_unique<ReportIntakeTest>();
}

#include "tst_reportintake.moc"
