// The settings file as the settings window reads it at creation and writes it at the end.
#include "formfixture.h"
#include "common/ansi.h"
#include "report/composition.h"
#include "settingsfile/settingsfile.h"
#include "settingsfile/storedpassword.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QSpinBox>
#include <QTest>

namespace {

// The first-start item lists as the file stores them, each item followed by a comma.
const QString FirstSubject = QStringLiteral("震央地名,マグニチュード,最大震度,");
const QString FirstBody =
    QStringLiteral("報番号,地震発生時刻,震央地名,マグニチュード,震源の深さ,現在地の予想震度,精度,警報発令地域,");

// The Contents section of a first start, written at its end.
QStringList defaultContents()
{
    // Shindo=7 is 3.5 in half steps. The trailing empty string is the blank line after the
    // section.
    return {QStringLiteral("[Contents]"),
            QStringLiteral("SendEach=1"),
            QStringLiteral("SubjectTitle=地震"),
            QStringLiteral("SubjectTitle2=緊急地震"),
            QStringLiteral("Shindo=7"),
            QStringLiteral("Subject=") + FirstSubject,
            QStringLiteral("Body=") + FirstBody,
            QStringLiteral("MapURL=0"),
            QStringLiteral("GoogleMapsURL=") + DefaultGoogleMapsURL,
            QString()};
}

// The section of the relay's own sources as a new file gets it: no source.
QStringList defaultFeed()
{
    // Every source is off and every text key is empty; AlarmSeconds defaults to 120.
    return {"[Feed]", "Latitude=", "Longitude=", "Area=", "DMData=0", "DMDataKey=", "Wolfx=0", "P2PQuake=0",
            "Drills=0", "DMDataApi=", "WolfxUrl=", "P2PQuakeUrl=", "P2PQuakeApi=", "AlarmSeconds=120", ""};
}

QStringList listTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "[x]" : "");
    return texts;
}

} // namespace

class SettingsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultsWithoutFile();
    void itemListsOfAnExistingFile_data();
    void itemListsOfAnExistingFile();
    void orderOfFileWrittenFromScratch();
    void irregularFileReadAndWrittenBack();
    void passwordStoredScrambled_data();
    void passwordStoredScrambled();
    void feedSectionOfACp932File();
};

void SettingsFileTest::defaultsWithoutFile()
{
    FormFixture f;
    TSendMailForm &form = f.open();

    QCOMPARE(form.windowTitle(), QStringLiteral("Rumbla"));
    // The designed size, grown where the pages need more.
    QCOMPARE(form.size(), QSize(402, 401).expandedTo(form.minimumSizeHint()));
    // An equal minimum and maximum size make the window fixed.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    auto *pages = f.find<QTabWidget>("PageControl1");
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i)
        tabs << pages->tabText(i);
    QCOMPARE(tabs, QStringList({"送信条件", "受信元", "アカウント", "受信者", "フォーマット", "ログ"}));
    // The window opens on the conditions page.
    QCOMPARE(pages->currentIndex(), 0);

    QCOMPARE(f.find<QListWidget>("CheckListBox1")->count(), 0);
    QCOMPARE(f.find<QComboBox>("ComboBox2")->count(), 0);
    QVERIFY(f.find<QCheckBox>("CheckBox1")->isChecked());
    QVERIFY(!f.find<QCheckBox>("CheckBox9")->isChecked());
    QCOMPARE(f.find<QLineEdit>("SubjectTitleBox")->text(), QStringLiteral("地震"));
    QCOMPARE(f.find<QLineEdit>("SubjectTitle2Box")->text(), QStringLiteral("緊急地震"));
    // Edit1 shows the heading threshold, Shindo=7, as "3.5".
    QCOMPARE(f.find<QLineEdit>("Edit1")->text(), QStringLiteral("3.5"));
    QCOMPARE(listTexts(f.find<QListWidget>("ListBox2")), FirstStartSubject);
    QCOMPARE(listTexts(f.find<QListWidget>("ListBox3")), FirstStartBody);
    QVERIFY(!f.find<QCheckBox>("CheckBox12")->isChecked());
    QVERIFY(f.find<QRadioButton>("RadioButton1")->isChecked());

    QVERIFY(f.find<QRadioButton>("RadioButton3")->isChecked());
    // The companion's conditions are in force by default, so the own-conditions group is disabled.
    QVERIFY(!f.find<QGroupBox>("GroupBox9")->isEnabled());
    QVERIFY(f.find<QRadioButton>("RadioButton6")->isChecked());
    // Magnitude 10 and intensity 7, both in half steps, show as "5.0" and "3.5".
    QCOMPARE(f.find<QLineEdit>("Edit4")->text(), QStringLiteral("5.0"));
    QCOMPARE(f.find<QLineEdit>("Edit3")->text(), QStringLiteral("3.5"));
    QVERIFY(!f.find<QCheckBox>("CheckBox13")->isChecked());
    QVERIFY(!f.find<QCheckBox>("CheckBox14")->isChecked());

    QStringList enabled;
    // These are the four account tool actions; with no account, only the first is enabled.
    for (const char *name : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4"})
        enabled << QString::number(f.find<QAction>(name)->isEnabled());
    QCOMPARE(enabled, QStringList({"1", "0", "0", "0"}));

    f.close();
    // Without a file every key is written in this fixed order. AccountIndex=-1 marks that no
    // account is chosen, and no Account section is written.
    const QStringList expected = QStringList{
        "[SendMail]", "NotSendToSelf=1", "InfoToLog=0", "SendOnlyOnKeiho=0", "ConMagValue=10",
        "ConShindoValue=7", "UseShakeyeCondition=1", "MagEnabled=0", "ShindoEnabled=0", "RetrySeconds=120",
        "CheckHours=24", "AccountCount=0", "AccountIndex=-1", "",
        "[AddressList]", "AddressCount=0", "HideRecipients=0", ""} + defaultContents() + defaultFeed();
    QCOMPARE(f.iniLines(), expected);
}

void SettingsFileTest::itemListsOfAnExistingFile_data()
{
    QTest::addColumn<QString>("contents");
    QTest::addColumn<QStringList>("subject");
    QTest::addColumn<QStringList>("body");
    const QStringList none;
    // Any existing file, even an empty one, gets empty item lists rather than the first-start
    // ones.
    QTest::newRow("empty file") << QString() << none << none;
    QTest::newRow("no Contents section") << "[SendMail]\r\nInfoToLog=1\r\n" << none << none;
    QTest::newRow("no list keys") << "[Contents]\r\nSubjectTitle=揺れ\r\n" << none << none;
    QTest::newRow("empty lists") << "[Contents]\r\nSubject=\r\nBody=\r\n" << none << none;
    QTest::newRow("own lists") << "[Contents]\r\nSubject=精度,\r\nBody=報番号,計算結果,\r\n"
                               << QStringList{"精度"} << QStringList({"報番号", "計算結果"});
}

// Only a first start, without a file, gets the item lists of its own.
void SettingsFileTest::itemListsOfAnExistingFile()
{
    QFETCH(QString, contents);
    QFETCH(QStringList, subject);
    QFETCH(QStringList, body);
    FormFixture f;
    QFile file(f.path(QStringLiteral("Rumbla.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(ToAnsi(contents)) >= 0);
    file.close();
    f.open();
    QCOMPARE(listTexts(f.find<QListWidget>("ListBox2")), subject);
    QCOMPARE(listTexts(f.find<QListWidget>("ListBox3")), body);
}

void SettingsFileTest::orderOfFileWrittenFromScratch()
{
    FormFixture f;
    TSendMailForm &form = f.open();
    // Mouse and key clicks need a window that is shown and exposed.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Each added address starts checked.
    for (const QString address : {"b@example.com", "c@example.com"}) {
        f.find<QLineEdit>("AddressToAddBox")->setText(address);
        QTest::mouseClick(f.find<QPushButton>("Button1"), Qt::LeftButton);
    }
    auto *recipients = f.find<QListWidget>("CheckListBox1");
    recipients->setCurrentRow(1);
    recipients->setFocus();
    QTest::keyClick(recipients->viewport(), Qt::Key_Space);

    // The queued name answers the name prompt that the first tool action raises for a new account.
    f.prompter().names << QStringLiteral("Main");
    Gui::clickAction(f.form(), "ToolButton1");
    Gui::typeInto(f.find<QLineEdit>("MailServerBox"), QStringLiteral("smtp.example.com"));
    Gui::typeInto(f.find<QLineEdit>("LabeledEdit2"), QStringLiteral("main@example.com"));
    Gui::click(f.find<QCheckBox>("CheckBox4"));
    Gui::clickAction(f.form(), "ToolButton2");

    f.close();
    // The account keys follow [AddressList] in a fixed order, and the port that was never set is
    // written as 25.
    const QStringList expected = QStringList{
        "[SendMail]", "NotSendToSelf=1", "InfoToLog=0", "SendOnlyOnKeiho=0", "ConMagValue=10",
        "ConShindoValue=7", "UseShakeyeCondition=1", "MagEnabled=0", "ShindoEnabled=0", "RetrySeconds=120",
        "CheckHours=24", "AccountCount=1", "AccountIndex=0", "",
        "[AddressList]", "AddressCount=2", "Address000=b@example.com", "Check000=1",
        "Address001=c@example.com", "Check001=0", "HideRecipients=0", "",
        "[Account000]", "Name=Main", "Server=smtp.example.com", "Port=25", "FromName=",
        "FromAddress=main@example.com", "Auth=1", "Username=", "Password=", "AuthAuto=1", "AuthLogin=0",
        "AuthPlain=0",
        "AuthCRAM-MD5=0", "SSL=0", "UseImplicitTLS=0", "UTF-8=0", "8bit=0", "Fallback=0", ""} + defaultContents() + defaultFeed();
    QCOMPARE(f.iniLines(), expected);
}

void SettingsFileTest::irregularFileReadAndWrittenBack()
{
    // A hand-kept file with several irregularities: a comment line, AccountCount=3 with Account001
    // missing, a padded address, a blank address, an address beyond AddressCount, an unknown
    // section, Shindo=15 and an empty subject item.
    FormFixture f(QStringLiteral(
        "; settings kept by hand\r\n"
        "[SendMail]\r\nNotSendToSelf=0\r\nAccountCount=3\r\nAccountIndex=1\r\n"
        "UseShakeyeCondition=0\r\nConMagValue=13\r\nRetrySeconds=30\r\nCheckHours=6\r\n\r\n"
        "[AddressList]\r\nAddressCount=3\r\nAddress000= a@example.com \r\nCheck000=0\r\n"
        "Address001=   \r\nCheck001=0\r\nAddress002=c@example.com\r\n"
        "Address003=stale@example.com\r\nCheck003=1\r\n\r\n"
        "[Account000]\r\nName=First\r\nServer=smtp1.example.com\r\nPort=587\r\n\r\n"
        "[Account002]\r\nName=Third\r\nServer=smtp3.example.com\r\n\r\n"
        "[Unknown]\r\n; a comment\r\nFoo=bar\r\n\r\n"
        "[Contents]\r\nShindo=15\r\nSubject=震央地名,,マグニチュード,\r\n"));
    f.open();

    QVERIFY(!f.find<QCheckBox>("CheckBox1")->isChecked());
    QCOMPARE(listTexts(f.find<QListWidget>("CheckListBox1")),
             QStringList({"a@example.com", "c@example.com[x]"}));
    auto *accounts = f.find<QComboBox>("ComboBox2");
    // Only the two existing account sections are read, and AccountIndex=1 now points at Third, the
    // second one found.
    QCOMPARE(accounts->count(), 2);
    QCOMPARE(accounts->itemText(0), QStringLiteral("First"));
    QCOMPARE(accounts->currentIndex(), 1);
    QCOMPARE(accounts->currentText(), QStringLiteral("Third"));
    QCOMPARE(f.find<QLineEdit>("MailServerBox")->text(), QStringLiteral("smtp3.example.com"));
    // Third has no Port key, so the box shows 25.
    QCOMPARE(f.find<QComboBox>("SendMailPortBox")->currentText(), QStringLiteral("25"));
    // UseShakeyeCondition=0 selects the own conditions, which enables their group.
    QVERIFY(f.find<QRadioButton>("RadioButton4")->isChecked());
    QVERIFY(f.find<QGroupBox>("GroupBox9")->isEnabled());
    // ConMagValue=13 half steps shows as "6.5".
    QCOMPARE(f.find<QLineEdit>("Edit4")->text(), QStringLiteral("6.5"));
    // Shindo=15 is not taken: the box shows 3.5 and the file is written back with 7.
    QCOMPARE(f.find<QLineEdit>("Edit1")->text(), QStringLiteral("3.5"));
    // The empty item between the two commas is kept as an empty entry.
    QCOMPARE(listTexts(f.find<QListWidget>("ListBox2")), QStringList({"震央地名", "", "マグニチュード"}));
    QCOMPARE(f.find<QSpinBox>("RetrySecondsBox")->value(), 30);
    QCOMPARE(f.find<QSpinBox>("CheckHoursBox")->value(), 6);

    f.close();
    // These are the keys each account section lacked, appended in order after the ones it had;
    // Auth=0 is written where the file set none.
    const QStringList accountRest = {"FromName=", "FromAddress=", "Auth=0", "Username=", "Password=",
                                     "AuthAuto=1", "AuthLogin=0", "AuthPlain=0", "AuthCRAM-MD5=0",
                                     "SSL=0", "UseImplicitTLS=0", "UTF-8=0", "8bit=0", "Fallback=0", ""};
    // Keys already in a section keep their order and missing ones follow at its end. Counts are
    // rewritten, addresses are renumbered and comment lines are dropped.
    const QStringList expected =
        QStringList{"[SendMail]", "NotSendToSelf=0", "AccountCount=2", "AccountIndex=1",
                    "UseShakeyeCondition=0", "ConMagValue=13", "RetrySeconds=30", "CheckHours=6", "InfoToLog=0", "SendOnlyOnKeiho=0",
                    "ConShindoValue=7", "MagEnabled=0", "ShindoEnabled=0", "",
                    "[AddressList]", "AddressCount=2", "Address000=a@example.com", "Check000=0",
                    "Address001=c@example.com", "Check001=1", "HideRecipients=0", "",
                    "[Account000]", "Name=First", "Server=smtp1.example.com", "Port=587"}
        + accountRest
        + QStringList{"[Unknown]", "Foo=bar", "",
                      "[Contents]", "Shindo=7", "Subject=震央地名,,マグニチュード,", "SendEach=1",
                      "SubjectTitle=地震", "SubjectTitle2=緊急地震", "Body=", "MapURL=0",
                      QStringLiteral("GoogleMapsURL=") + DefaultGoogleMapsURL, "",
                      "[Account001]", "Name=Third", "Server=smtp3.example.com", "Port=25"}
        + accountRest + defaultFeed();
    QCOMPARE(f.iniLines(), expected);
}

void SettingsFileTest::passwordStoredScrambled_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("p@ss w0rd");
    QTest::newRow("japanese") << QStringLiteral("パスワード秘密abc");
}

void SettingsFileTest::passwordStoredScrambled()
{
    QFETCH(QString, password);
    FormFixture f;
    TSendMailForm &form = f.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    f.prompter().names << QStringLiteral("Main");
    Gui::clickAction(f.form(), "ToolButton1");
    Gui::typeInto(f.find<QLineEdit>("MailServerBox"), QStringLiteral("smtp.example.com"));
    Gui::typeInto(f.find<QLineEdit>("LabeledEdit2"), QStringLiteral("main@example.com"));
    Gui::typeInto(f.find<QLineEdit>("PasswordBox"), password);
    Gui::clickAction(f.form(), "ToolButton2");
    f.close();

    // Exactly one Password key, since there is one account.
    const QStringList stored = f.iniLines().filter(QRegularExpression(QStringLiteral("^Password=")));
    QCOMPARE(stored.size(), 1);
    const QString value = stored.first().mid(QStringLiteral("Password=").size());
    // An empty password stays empty, and any other password is stored non-empty.
    QCOMPARE(value.isEmpty(), password.isEmpty());
    // The stored value uses base64 characters only.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/=]*$")).match(value).hasMatch());
    if (!password.isEmpty())
        QVERIFY(!f.iniLines().join('\n').contains(password.left(3)));

    // Reopening turns the stored value back into the typed password.
    f.open();
    QCOMPARE(f.find<QLineEdit>("PasswordBox")->text(), password);
}

// The relay's own sources in a file a Windows editor keeps: read, shown and written back as they were.
void SettingsFileTest::feedSectionOfACp932File()
{
    const QString key = QStringLiteral("dmdata-Key/0123+abc");
    // DMDataKey is stored through StoredPassword, the same way as a password.
    const QStringList feed = {"[Feed]", "Latitude=35.68", "Longitude=139.77", "Area=350", "DMData=1",
                              "DMDataKey=" + StoredPassword(key), "Wolfx=1", "P2PQuake=0", "Drills=1",
                              "DMDataApi=http://127.0.0.1:8001/v2/", "WolfxUrl=ws://127.0.0.1:8002/",
                              "P2PQuakeUrl=", "P2PQuakeApi=", "AlarmSeconds=90", ""};
    const QStringList contents = {"[Contents]", "SubjectTitle=揺れ", ""};
    // The sections are joined with CRLF line ends.
    FormFixture f((contents + feed).join(QStringLiteral("\r\n")));
    TSendMailForm &form = f.open();
    QCOMPARE(f.find<QLineEdit>("LatitudeBox")->text(), QStringLiteral("35.68"));
    QCOMPARE(f.find<QLineEdit>("LongitudeBox")->text(), QStringLiteral("139.77"));
    // Area=350 selects the area entry shown under this name.
    QCOMPARE(f.find<QComboBox>("AreaBox")->currentText(), QStringLiteral("東京都２３区"));
    QCOMPARE(f.find<QLineEdit>("DMDataKeyBox")->text(), key);
    QVERIFY(f.find<QCheckBox>("DMDataCheck")->isChecked());
    QVERIFY(f.find<QCheckBox>("WolfxCheck")->isChecked());
    QVERIFY(!f.find<QCheckBox>("P2PQuakeCheck")->isChecked());
    QVERIFY(f.find<QCheckBox>("DrillsCheck")->isChecked());
    // AlarmSeconds=90 reaches the feed settings, not only a control.
    QCOMPARE(form.FeedSettings().AlarmSeconds, 90);
    f.close();

    const QStringList lines = f.iniLines();
    QVERIFY(lines.contains(QStringLiteral("SubjectTitle=揺れ")));
    const int at = lines.indexOf(QStringLiteral("[Feed]"));
    // The whole [Feed] section is written back line for line, scrambled key included.
    QCOMPARE(lines.mid(at, feed.size()), feed);
    // The key itself never appears in plain text.
    QVERIFY(!lines.join('\n').contains(key.left(6)));
}

QTEST_MAIN(SettingsFileTest)

#include "tst_settingsfile.moc"
