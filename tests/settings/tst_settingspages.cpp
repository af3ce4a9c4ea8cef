// The recipient, format, log and conditions pages, and the mail preparation they feed.
#include "formfixture.h"
#include "smtptestserver.h"
#include "mail/sendmail.h"
#include "logcapture.h"
#include "report/conditionsets.h"
#include "common/globals.h"
#include "common/log.h"
#include "settings/updown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace {

// Five one-letter items in both lists make moves and removals easy to read.
const QString FiveItems = QStringLiteral("[Contents]\r\nSubject=a,b,c,d,e,\r\nBody=a,b,c,d,e,\r\n");

const QString MailSetup = QStringLiteral(
    "[SendMail]\r\nAccountCount=1\r\nAccountIndex=0\r\n"
    "[AddressList]\r\nAddressCount=4\r\nAddress000=me@example.com\r\nAddress001=Me@example.com\r\n"
    "Address002=x@example.com\r\nCheck002=0\r\nAddress003=y@example.com\r\n"
    "[Account000]\r\nName=Main\r\nServer=smtp.example.com\r\nPort=587\r\nFromName=地震通知\r\n"
    "FromAddress=me@example.com\r\nAuth=1\r\nUsername=user\r\nAuthAuto=0\r\nAuthPlain=1\r\n");

QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "[x]" : "");
    return result;
}

void clickRow(QListWidget *list, int row)
{
    // Clicking the item's centre selects it and makes it current, as a user's click would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

void click(const FormFixture &f, const char *button)
{
    Gui::click(f.find<QAbstractButton>(button));
}

void showPage(FormFixture &f, const char *page)
{
    // The page is chosen before the window is shown so its controls are visible for the clicks
    // that follow. A window that never gets exposed aborts the whole run.
    Gui::choosePage(f.form(), page);
    f.form().show();
    if (!QTest::qWaitForWindowExposed(&f.form()))
        qFatal("the settings window was not shown");
}

void addListPairs()
{
    // Each row names a palette list, the chosen list it feeds, and the add, remove, up and down
    // buttons for that list.
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("down");
    QTest::newRow("subject") << "ListBox1" << "ListBox2" << "Button2" << "Button3" << "Button4" << "Button5";
    QTest::newRow("body") << "ListBox4" << "ListBox3" << "Button7" << "Button6" << "Button10" << "Button8";
}

// With the own conditions in force their group is enabled, so its boxes can be edited.
const QString OwnConditions = QStringLiteral("[SendMail]\r\nUseShakeyeCondition=0\r\n");

// Opens the window on page and gives its threshold box edit.
QLineEdit *openOnThreshold(FormFixture &f, const QString &page, const QString &edit)
{
    f.open();
    showPage(f, qPrintable(page));
    return f.find<QLineEdit>(qPrintable(edit));
}

// The threshold a box stands for, as the report path or the mail format holds it.
QString heldThreshold(FormFixture &f, const QString &edit)
{
    // Edit4 and Edit3 hold the own magnitude and intensity; any other box is the mail format's
    // heading threshold. HalfStepText shows 13 half steps as "6.5".
    const TConditionView own = f.reports().Conditions.Self;
    if (edit == QLatin1String("Edit4"))
        return HalfStepText(own.Mag);
    if (edit == QLatin1String("Edit3"))
        return HalfStepText(own.Shindo);
    return HalfStepText(f.form().MailFormat().Shindo);
}

} // namespace

class SettingsPagesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SavedGlobals> saved;  // whatever a test changes goes back after it

private slots:
    void init();
    void cleanup();

    void addRecipient_data();
    void addRecipient();
    void deleteRecipient();

    void addChosenItem_data() { addListPairs(); }
    void addChosenItem();
    void removeChosenItem_data() { addListPairs(); }
    void removeChosenItem();
    void moveChosenItem_data() { addListPairs(); }
    void moveChosenItem();
    void formatReadFromControls();

    void thresholdKeys_data();
    void thresholdKeys();
    void thresholdTyped_data();
    void thresholdTyped();

    void logPage();

    void ownConditionsStoredOnlyWhileSelected();

    void setParaTakesShownControls();
    void setParaWithBadPort();
    void setParaWithoutRecipients();
    void testSendQueuesMail_data();
    void testSendQueuesMail();
    void testSendWithoutServerOrRecipient();
    void testSendShowsItsOutcome_data();
    void testSendShowsItsOutcome();
    void recipientsHiddenWhenTicked_data();
    void recipientsHiddenWhenTicked();
    void fallbackAccountsAreTheCheckedOthers();
    void simulationButton();
};

void SettingsPagesTest::init()
{
    // A fresh snapshot of the globals is taken before each test; resetting it in cleanup puts them
    // back.
    saved = std::make_unique<SavedGlobals>();
}

void SettingsPagesTest::cleanup()
{
    saved.reset();
}

void SettingsPagesTest::addRecipient_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("trimmed and checked") << " a@example.com " << 1 << QStringList{"a@example.com[x]"};
    // Blanks alone add nothing.
    QTest::newRow("blanks only") << "   " << 1 << QStringList{};
    // The same address added twice appears twice.
    QTest::newRow("twice") << "a@example.com" << 2 << QStringList{"a@example.com[x]", "a@example.com[x]"};
}

void SettingsPagesTest::addRecipient()
{
    QFETCH(QString, typed);
    QFETCH(int, clicks);
    QFETCH(QStringList, expected);
    FormFixture f;
    f.open();
    showPage(f, "RecipientsPage");
    auto *box = f.find<QLineEdit>("AddressToAddBox");
    for (int i = 0; i < clicks; ++i) {
        Gui::typeInto(box, typed);
        click(f, "Button1");
        // Ready for the next address.
        QVERIFY(box->text().isEmpty());
        // Focus returns to the box after each add.
        QCOMPARE(f.form().focusWidget(), box);
    }
    QCOMPARE(texts(f.find<QListWidget>("CheckListBox1")), expected);
}

void SettingsPagesTest::deleteRecipient()
{
    FormFixture f(QStringLiteral("[AddressList]\r\nAddressCount=2\r\nAddress000=a@x\r\nAddress001=b@x\r\n"));
    f.open();
    showPage(f, "RecipientsPage");
    auto *list = f.find<QListWidget>("CheckListBox1");
    // With no row selected, the delete button removes nothing.
    click(f, "Button11");
    QCOMPARE(list->count(), 2);
    clickRow(list, 1);
    click(f, "Button11");
    QCOMPARE(texts(list), QStringList{"a@x[x]"});

    f.close();
    // The written count follows the deletion, and the removed address leaves no trace in the file.
    QVERIFY(f.iniLines().contains("AddressCount=1"));
    QVERIFY(!f.iniLines().join('\n').contains("b@x"));
}

void SettingsPagesTest::addChosenItem()
{
    QFETCH(QString, palette);
    QFETCH(QString, chosen);
    QFETCH(QString, add);
    FormFixture f(QStringLiteral("[Contents]\r\nSubject=\r\nBody=\r\n"));
    f.open();
    showPage(f, "FormatPage");
    auto *from = f.find<QListWidget>(qPrintable(palette));
    auto *to = f.find<QListWidget>(qPrintable(chosen));

    // Adding with no palette row selected adds nothing and logs one error named after the button's
    // click handler.
    click(f, qPrintable(add));
    QCOMPARE(to->count(), 0);
    const QStringList errors = ErrorLogLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("-TSendMailForm." + add + "Click:"), qPrintable(errors.first()));

    // Row 8 of the palette is マグニチュード, as the expected list below shows.
    clickRow(from, 8);
    click(f, qPrintable(add));
    click(f, qPrintable(add));
    // Adding copies rather than moves: the item goes in twice, and the palette keeps all 17 of its
    // items.
    QCOMPARE(texts(to), QStringList({"マグニチュード", "マグニチュード"}));
    // The last added row becomes current.
    QCOMPARE(to->currentRow(), 1);
    QCOMPARE(from->count(), 17);
    // The successful adds log no further error.
    QCOMPARE(ErrorLogLines().size(), 1);
}

void SettingsPagesTest::removeChosenItem()
{
    QFETCH(QString, chosen);
    QFETCH(QString, remove);
    FormFixture f(FiveItems);
    f.open();
    showPage(f, "FormatPage");
    auto *list = f.find<QListWidget>(qPrintable(chosen));

    clickRow(list, 2);
    click(f, qPrintable(remove));
    QCOMPARE(texts(list), QStringList({"a", "b", "d", "e"}));
    // After "c" is removed, the first row is selected.
    QVERIFY(list->item(0)->isSelected());

    list->clearSelection();
    // With nothing selected, remove does nothing and the first row is selected again.
    click(f, qPrintable(remove));
    QCOMPARE(texts(list), QStringList({"a", "b", "d", "e"}));
    QVERIFY(list->item(0)->isSelected());
}

void SettingsPagesTest::moveChosenItem()
{
    QFETCH(QString, chosen);
    QFETCH(QString, up);
    QFETCH(QString, down);
    FormFixture f(FiveItems);
    f.open();
    showPage(f, "FormatPage");
    auto *list = f.find<QListWidget>(qPrintable(chosen));
    const QStringList unchanged = {"a", "b", "c", "d", "e"};

    clickRow(list, 0);
    // Up on the first row and down on the last row change nothing.
    click(f, qPrintable(up));
    QCOMPARE(texts(list), unchanged);
    clickRow(list, 4);
    click(f, qPrintable(down));
    QCOMPARE(texts(list), unchanged);

    clickRow(list, 2);
    click(f, qPrintable(up));
    QCOMPARE(texts(list), QStringList({"a", "c", "b", "d", "e"}));
    // The selection follows the moved item, here from row 2 to row 1.
    QVERIFY(list->item(1)->isSelected());
    click(f, qPrintable(down));
    click(f, qPrintable(down));
    // Two downs carry "b" from row 1 to row 3.
    QCOMPARE(texts(list), QStringList({"a", "b", "d", "c", "e"}));
    QVERIFY(list->item(3)->isSelected());
}

void SettingsPagesTest::formatReadFromControls()
{
    FormFixture f(QStringLiteral("[Contents]\r\nSubjectTitle=見出し\r\nShindo=13\r\nSubject=震央地名,\r\n"
                                 "Body=報番号,精度,\r\nMapURL=1\r\nGoogleMapsURL=https://example.com/?q=LatLon\r\n"));
    f.open();
    showPage(f, "FormatPage");
    auto *upDown = f.find<QWidget>("UpDown1");
    auto *upButton = Gui::find<QToolButton>(*upDown, "UpButton");
    // Shindo=13 half steps shows as "6.5".
    QCOMPARE(f.find<QLineEdit>("Edit1")->text(), QStringLiteral("6.5"));
    QTest::mouseClick(upButton, Qt::LeftButton);
    QTest::mouseClick(upButton, Qt::LeftButton);
    // Two up clicks stop at "7.0", only one half step higher, so 7.0 is this box's upper limit.
    QCOMPARE(f.find<QLineEdit>("Edit1")->text(), QStringLiteral("7.0"));

    // MailFormat reads the controls, so it holds 14 after the clicks rather than the stored 13.
    const TMailFormat format = f.form().MailFormat();
    QCOMPARE(format.Subject, QStringList{"震央地名"});
    QCOMPARE(format.Body, QStringList({"報番号", "精度"}));
    QCOMPARE(format.SubjectTitle, QStringLiteral("見出し"));
    // With no SubjectTitle2 key, the default heading is kept.
    QCOMPARE(format.SubjectTitle2, QStringLiteral("緊急地震"));
    QCOMPARE(format.Shindo, 14);
    QVERIFY(format.MapURL);
    QCOMPARE(format.GoogleMapsURL, QStringLiteral("https://example.com/?q=LatLon"));
}

void SettingsPagesTest::thresholdKeys_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("keys");  // u = Up, d = Down
    QTest::addColumn<QString>("shown");
    // From 5.0 each Up adds a half step, so two give 6.0; three Downs give 3.5.
    QTest::newRow("magnitude up") << "ConditionsPage" << "Edit4" << "uu" << "6.0";
    QTest::newRow("magnitude down") << "ConditionsPage" << "Edit4" << "ddd" << "3.5";
    // Ten Ups from 5.0 would pass 9.0, so the box stops there.
    QTest::newRow("magnitude stops at 9.0") << "ConditionsPage" << "Edit4" << QString(10, 'u') << "9.0";
    // Nine Downs from 3.5 would reach -1.0, so the box stops at 0.0.
    QTest::newRow("intensity stops at 0.0") << "ConditionsPage" << "Edit3" << QString(9, 'd') << "0.0";
    QTest::newRow("heading threshold up") << "FormatPage" << "Edit1" << "u" << "4.0";
    // Eight Downs from 3.5 would reach -0.5, but the heading threshold stops at 0.5.
    QTest::newRow("heading threshold stops at 0.5") << "FormatPage" << "Edit1" << QString(8, 'd') << "0.5";
}

// The thresholds follow the keyboard, as the arrows do, in the box that shows them.
void SettingsPagesTest::thresholdKeys()
{
    QFETCH(QString, page);
    QFETCH(QString, edit);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    FormFixture f(OwnConditions);
    QLineEdit *box = openOnThreshold(f, page, edit);
    box->setFocus();
    for (const QChar key : keys)
        QTest::keyClick(box, key == 'u' ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(box->text(), shown);
    // The held value changes along with the box, not only its text.
    QCOMPARE(heldThreshold(f, edit), shown);
}

void SettingsPagesTest::thresholdTyped_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finish");  // the key that ends typing: Enter, or Tab as focus leaves
    QTest::addColumn<QString>("shown");
    const QString conditions = QStringLiteral("ConditionsPage");
    QTest::newRow("a half step is taken") << conditions << "Edit4" << "4.5" << int(Qt::Key_Return) << "4.5";
    // 4.7 lies between 4.5 and 5.0 and is nearer to 4.5.
    QTest::newRow("between steps, the nearest") << conditions << "Edit4" << "4.7" << int(Qt::Key_Tab) << "4.5";
    // 4.75 is halfway between 4.5 and 5.0 and rounds up.
    QTest::newRow("halfway rounds up") << conditions << "Edit3" << "4.75" << int(Qt::Key_Return) << "5.0";
    QTest::newRow("whole number") << conditions << "Edit3" << "6" << int(Qt::Key_Tab) << "6.0";
    // 12 is clamped to the 9.0 maximum, and in the next row -1 is raised to 0.0.
    QTest::newRow("above the range") << conditions << "Edit4" << "12" << int(Qt::Key_Return) << "9.0";
    QTest::newRow("below the range") << conditions << "Edit3" << "-1" << int(Qt::Key_Tab) << "0.0";
    // Text that is not a number brings back the previous 5.0.
    QTest::newRow("no number keeps the threshold") << conditions << "Edit4" << "abc" << int(Qt::Key_Tab) << "5.0";
    QTest::newRow("heading threshold") << "FormatPage" << "Edit1" << "5.5" << int(Qt::Key_Return) << "5.5";
    // 0 is raised to the heading threshold's 0.5 minimum.
    QTest::newRow("heading threshold stops at 0.5") << "FormatPage" << "Edit1" << "0" << int(Qt::Key_Tab) << "0.5";
}

// A value typed over the shown one counts once typing ends, as if the arrows had reached it.
void SettingsPagesTest::thresholdTyped()
{
    QFETCH(QString, page);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(int, finish);
    QFETCH(QString, shown);
    FormFixture f(OwnConditions);
    QLineEdit *box = openOnThreshold(f, page, edit);
    // Key events and moving focus with Tab need the window to be active, not just shown.
    QVERIFY(QTest::qWaitForWindowActive(&f.form()));
    box->setFocus();
    // Ctrl+A selects the shown value so that the typed one replaces it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    Gui::typeInto(box, typed);
    // The value is taken only when Enter or Tab ends typing.
    QTest::keyClick(box, Qt::Key(finish));
    QCOMPARE(box->text(), shown);
    QCOMPARE(heldThreshold(f, edit), shown);
}

void SettingsPagesTest::logPage()
{
    FormFixture f;
    f.open();
    showPage(f, "LogPage");
    auto *memo = f.find<QPlainTextEdit>("Memo1");
    // An error goes to both the log page and the error log.
    LogError(QStringLiteral("Test.Step"), QStringLiteral("went wrong"));
    AppendLogPage(QStringLiteral("Subject:\r\nline two"));
    const QStringList shown = memo->toPlainText().split('\n');
    // The error line plus the text's two CRLF-separated lines make three lines.
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown[0].startsWith("ERROR - "));
    QVERIFY(shown[0].endsWith("-Test.Step:went wrong"));
    QCOMPARE(shown.mid(1), QStringList({"Subject:", "line two"}));

    // Clearing the page leaves the error log untouched.
    click(f, "Button14");
    QVERIFY(memo->toPlainText().isEmpty());
    QCOMPARE(ErrorLogLines().size(), 1);

    // A flood of lines keeps the last 5,000.
    for (int i = 0; i < 5010; ++i)
        AppendLogPage(QStringLiteral("line %1").arg(i));
    QCOMPARE(memo->blockCount(), 5000);
    QCOMPARE(memo->document()->firstBlock().text(), QStringLiteral("line 10"));
    QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral("line 5009"));
}

void SettingsPagesTest::ownConditionsStoredOnlyWhileSelected()
{
    FormFixture f;
    f.open();
    showPage(f, "ConditionsPage");
    TConditionSets &sets = f.reports().Conditions;
    auto *group = f.find<QGroupBox>("GroupBox9");
    auto *magnitude = f.find<QLineEdit>("Edit4");

    // Changing the companion's set and emitting its signal updates the page while that set is in
    // force: 12 shows as "6.0" and 9 as "4.5".
    sets.Shakeye.Mag = 12;
    sets.Shakeye.Shindo = 9;
    sets.Shakeye.MagEnabled = true;
    emit sets.shakeyeChanged();
    QVERIFY(!group->isEnabled());
    QCOMPARE(magnitude->text(), QStringLiteral("6.0"));
    QCOMPARE(f.find<QLineEdit>("Edit3")->text(), QStringLiteral("4.5"));
    QVERIFY(f.find<QCheckBox>("CheckBox13")->isChecked());
    // The own set keeps its stored 10 and still has magnitude disabled.
    QCOMPARE(sets.Self.Mag, 10);
    QVERIFY(!sets.Self.MagEnabled);

    // Switching to the own conditions enables the group and shows their values: magnitude "5.0",
    // box unchecked.
    click(f, "RadioButton4");
    QVERIFY(group->isEnabled());
    QCOMPARE(magnitude->text(), QStringLiteral("5.0"));
    QVERIFY(!f.find<QCheckBox>("CheckBox13")->isChecked());
    // These two radio buttons set and clear KeihoOnly in the own set right away.
    click(f, "RadioButton5");
    QVERIFY(sets.Self.KeihoOnly);
    click(f, "RadioButton6");
    QVERIFY(!sets.Self.KeihoOnly);
    click(f, "RadioButton5");
    auto *upButton = Gui::find<QToolButton>(*f.find<QWidget>("UpDown2"), "UpButton");
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(upButton, Qt::LeftButton);
    // Three up clicks from 5.0 give 6.5, held as 13.
    QCOMPARE(magnitude->text(), QStringLiteral("6.5"));
    QCOMPARE(sets.Self.Mag, 13);
    click(f, "CheckBox13");
    QVERIFY(sets.Self.MagEnabled);
    // With the own conditions selected, the set in force is the own one.
    const TConditionView own = f.reports().Conditions.InForce();
    QVERIFY(own.KeihoOnly);
    QCOMPARE(own.Mag, 13);

    // Switching back to the companion's set shows its values again, while the own set keeps every
    // value it was given.
    click(f, "RadioButton3");
    QVERIFY(!group->isEnabled());
    QVERIFY(f.find<QRadioButton>("RadioButton6")->isChecked());
    QCOMPARE(magnitude->text(), QStringLiteral("6.0"));
    QVERIFY(sets.Self.KeihoOnly);
    QCOMPARE(sets.Self.Mag, 13);
    QCOMPARE(sets.Self.Shindo, 7);
    QVERIFY(sets.Self.MagEnabled);
    QVERIFY(!sets.Self.ShindoEnabled);

    f.close();
    const QStringList lines = f.iniLines();
    // The file stores the own set, which was kept while the companion's set is in force.
    for (const char *line : {"SendOnlyOnKeiho=1", "ConMagValue=13", "ConShindoValue=7", "MagEnabled=1",
                             "ShindoEnabled=0", "UseShakeyeCondition=1"})
        QVERIFY2(lines.contains(line), line);
}

void SettingsPagesTest::setParaTakesShownControls()
{
    FormFixture f(MailSetup);
    f.open();
    showPage(f, "AccountPage");
    auto *server = f.find<QLineEdit>("MailServerBox");
    // The cursor moves to the end so that "x" is appended to the stored host.
    server->end(false);
    Gui::typeInto(server, QStringLiteral("x"));

    TAccount account;
    QStringList addresses;
    // SetPara reads the shown controls, unsaved edits included.
    f.form().SetPara(account, addresses);
    QCOMPARE(account.Name, QStringLiteral("Main"));
    QCOMPARE(account.Server, QStringLiteral("smtp.example.comx"));
    QCOMPARE(account.Port, 587);
    QCOMPARE(account.FromName, QStringLiteral("地震通知"));
    QCOMPARE(account.Username, QStringLiteral("user"));
    QVERIFY(account.Auth);
    QVERIFY(account.AuthPlain);
    QVERIFY(!account.AuthAuto);
    QVERIFY(!account.AuthLogin);
    QVERIFY(!account.AuthCRAM_MD5);
    QCOMPARE(addresses, QStringList({"Me@example.com", "y@example.com"}));

    // With CheckBox1 unticked, the sender is kept first, in list order.
    f.find<QCheckBox>("CheckBox1")->setChecked(false);
    f.form().SetPara(account, addresses);
    QCOMPARE(addresses, QStringList({"me@example.com", "Me@example.com", "y@example.com"}));
    QVERIFY(ErrorLogLines().isEmpty());
}

void SettingsPagesTest::setParaWithBadPort()
{
    FormFixture f(MailSetup);
    f.open();
    showPage(f, "AccountPage");
    // This is the port box's editor, so the typed text replaces the port.
    QLineEdit *port = f.find<QComboBox>("SendMailPortBox")->lineEdit();
    port->selectAll();
    Gui::typeInto(port, QStringLiteral("abc"));

    TAccount account;
    QStringList addresses;
    // SetPara has already filled the host when it fails at the port, so the sender address and the
    // recipients stay empty.
    f.form().SetPara(account, addresses);
    QCOMPARE(account.Server, QStringLiteral("smtp.example.com"));
    QVERIFY(account.FromAddress.isEmpty());
    QVERIFY(addresses.isEmpty());
    const QStringList errors = ErrorLogLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("-TSendMailForm.SetPara:"), qPrintable(errors.first()));

    // A test send with the same bad port queues nothing.
    click(f, "Button9");
    QVERIFY(f.queue().empty());
}

void SettingsPagesTest::setParaWithoutRecipients()
{
    FormFixture f(QStringLiteral("[SendMail]\r\nAccountCount=1\r\nAccountIndex=0\r\n"
                                 "[Account000]\r\nName=Main\r\nServer=smtp.example.com\r\n"));
    f.open();
    TAccount account;
    account.Name = QStringLiteral("given");
    QStringList addresses{QStringLiteral("given@example.com")};
    // With no recipient in the file, SetPara leaves the given account and addresses as they were.
    f.form().SetPara(account, addresses);
    QCOMPARE(account.Name, QStringLiteral("given"));
    QCOMPARE(addresses, QStringList{"given@example.com"});
}

void SettingsPagesTest::testSendQueuesMail_data()
{
    QTest::addColumn<bool>("transcript");
    QTest::newRow("without transcript") << false;
    QTest::newRow("with transcript") << true;
}

void SettingsPagesTest::testSendQueuesMail()
{
    QFETCH(bool, transcript);
    FormFixture f(MailSetup);
    f.open();
    showPage(f, "RecipientsPage");
    // CheckBox9 decides whether the mail carries a transcript file.
    f.find<QCheckBox>("CheckBox9")->setChecked(transcript);
    f.find<QPlainTextEdit>("Memo2")->setPlainText(QStringLiteral("Test\nsecond line"));

    click(f, "Button9");
    // The button stays enabled, so a second click queues a second mail.
    click(f, "Button9");
    QCOMPARE(f.queue().size(), size_t(2));
    const TMailContent &mail = *f.queue().front();
    // The subject is the memo's first line, and the body is all of it with CRLF line ends.
    QCOMPARE(mail.Subject, QStringLiteral("Test"));
    QCOMPARE(mail.Body, QStringLiteral("Test\r\nsecond line"));
    QCOMPARE(mail.IdLogFile != nullptr, transcript);
    QCOMPARE(mail.Account->Server, QStringLiteral("smtp.example.com"));
    // The recipients are the ones SetPara gives: the sender and the unchecked address are dropped.
    QCOMPARE(mail.AddressList, QStringList({"Me@example.com", "y@example.com"}));
    QVERIFY(f.find<QPushButton>("Button9")->isEnabled());
}

void SettingsPagesTest::testSendWithoutServerOrRecipient()
{
    FormFixture f(MailSetup);
    f.open();
    showPage(f, "AccountPage");
    // With the host cleared, the test send is refused before anything is queued, and the reason
    // appears in the status label.
    f.find<QLineEdit>("MailServerBox")->clear();
    click(f, "Button9");
    QVERIFY(f.queue().empty());
    QLabel *status = f.find<QLabel>("TestSendStatusLabel");
    QCOMPARE(status->text(), QStringLiteral("送信できません: 送信するアカウントがありません"));

    f.find<QLineEdit>("MailServerBox")->setText(QStringLiteral("smtp.example.com"));
    auto *recipients = f.find<QListWidget>("CheckListBox1");
    // Unchecking every recipient gives the recipient reason instead.
    for (int i = 0; i < recipients->count(); ++i)
        recipients->item(i)->setCheckState(Qt::Unchecked);
    click(f, "Button9");
    QVERIFY(f.queue().empty());
    QCOMPARE(status->text(), QStringLiteral("送信できません: 送信先がありません"));
    // Refusals are shown in the label, not logged as errors.
    QVERIFY(ErrorLogLines().isEmpty());
}

// A mail falls back to the stored accounts checked as fallbacks, never to the shown one.
void SettingsPagesTest::fallbackAccountsAreTheCheckedOthers()
{
    // A and C are marked as fallbacks, and A is the shown account.
    FormFixture f(QStringLiteral("[SendMail]\r\nAccountCount=3\r\nAccountIndex=0\r\n"
                                 "[Account000]\r\nName=A\r\nServer=a.example.com\r\nFallback=1\r\n"
                                 "[Account001]\r\nName=B\r\nServer=b.example.com\r\n"
                                 "[Account002]\r\nName=C\r\nServer=c.example.com\r\nFallback=1\r\n"));
    f.open();
    QVERIFY(f.find<QCheckBox>("FallbackCheck")->isChecked());
    QStringList names;
    // FallbackAccounts lists the stored, checked accounts other than the shown one, so only C.
    for (const TAccount &account : f.form().FallbackAccounts())
        names << account.Name;
    QCOMPARE(names, QStringList{"C"});
    f.close();
    // The fallback mark is written back to the file.
    QVERIFY(f.iniLines().contains(QStringLiteral("Fallback=1")));
}

// The status line under the test send follows the mail through a real sender and server.
void SettingsPagesTest::testSendShowsItsOutcome_data()
{
    QTest::addColumn<QStringList>("switches");  // the server's; "down" for no server
    QTest::addColumn<bool>("logInstead");       // the simulation's ログに「送信」
    QTest::addColumn<QString>("status");        // how the status line begins

    QTest::newRow("delivered") << QStringList() << false << "送信しました (";
    // The server answers MAIL with 553, which the status line names as a refused sender.
    QTest::newRow("sender refused") << QStringList{"--reply", "MAIL", "553 5.7.1 Not yours"} << false
                                    << "送信できません: 送信者が拒否されました";
    QTest::newRow("server down") << QStringList{"down"} << false << "送信できません: 接続できません";
    // A reply the status line has no wording for shows the server's own text.
    QTest::newRow("a message we do not name") << QStringList{"--refuse-message"} << false
                                              << "送信できません: 554 5.6.0 Message refused";
    // The simulation writes to the log page instead of sending.
    QTest::newRow("written to the log page") << QStringList() << true << "ログに書きました (";
}

void SettingsPagesTest::testSendShowsItsOutcome()
{
    QFETCH(QStringList, switches);
    QFETCH(bool, logInstead);
    QFETCH(QString, status);

    QTemporaryDir certs;
    // The certificates go in a temporary directory that is removed at the end.
    QVERIFY(SmtpTestServer::makeCertificates(certs.path()));
    SmtpTestServer server(certs.path());
    // For "down", the account points at a port no server listens on.
    quint16 port = SmtpTestServer::closedPort();
    if (switches != QStringList{"down"}) {
        QVERIFY(server.start(switches));
        port = server.port();
    }
    FormFixture f(QStringLiteral("[SendMail]\r\nAccountCount=1\r\nAccountIndex=0\r\n"
                                 "[AddressList]\r\nAddressCount=1\r\nAddress000=taro@example.com\r\nCheck000=1\r\n"
                                 "[Account000]\r\nName=Main\r\nServer=127.0.0.1\r\nPort=%1\r\n"
                                 "FromAddress=me@example.com\r\n").arg(port));
    f.open();
    // A real sender works through the form's queue, and the status label reports its outcome.
    TSendMail sender(f.queue());
    sender.SetLogInsteadOfSend(logInstead);
    showPage(f, "RecipientsPage");
    QLabel *label = f.find<QLabel>("TestSendStatusLabel");

    click(f, "Button9");
    // The label changes at once, before the mail goes out.
    QCOMPARE(label->text(), QStringLiteral("送信中…"));
    // The outcome may take up to 20 seconds, the server-down case included.
    QTRY_VERIFY_WITH_TIMEOUT(label->text() != QStringLiteral("送信中…"), 20000);
    QVERIFY2(label->text().startsWith(status), qPrintable(label->text()));
    // The server holds one message only in the delivered case.
    QCOMPARE(server.messages().size(), qsizetype(status.startsWith(QStringLiteral("送信しました"))));
}

void SettingsPagesTest::recipientsHiddenWhenTicked_data()
{
    QTest::addColumn<bool>("hide");
    QTest::newRow("宛先を表示しない") << true;
    QTest::newRow("shown") << false;
}

// With the box ticked the addresses go in the envelope only: no header of the message names one.
void SettingsPagesTest::recipientsHiddenWhenTicked()
{
    QFETCH(bool, hide);
    QTemporaryDir certs;
    QVERIFY(SmtpTestServer::makeCertificates(certs.path()));
    SmtpTestServer server(certs.path());
    QVERIFY(server.start());
    FormFixture f(QStringLiteral("[SendMail]\r\nAccountCount=1\r\nAccountIndex=0\r\n"
                                 "[AddressList]\r\nAddressCount=2\r\nAddress000=taro@example.com\r\n"
                                 "Address001=hanako@example.com\r\n"
                                 "[Account000]\r\nName=Main\r\nServer=127.0.0.1\r\nPort=%1\r\n"
                                 "FromAddress=me@example.com\r\n").arg(server.port()));
    f.open();
    TSendMail sender(f.queue());
    showPage(f, "RecipientsPage");
    auto *box = f.find<QCheckBox>("HideRecipientsCheck");
    // A file without a HideRecipients key reads as unticked.
    QVERIFY(!box->isChecked());  // a file without the key reads as before
    if (hide)
        click(f, "HideRecipientsCheck");
    QCOMPARE(box->isChecked(), hide);

    click(f, "Button9");
    QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), 1, 20000);
    const QJsonObject m = server.messages()[0];
    // The envelope names both recipients either way.
    QCOMPARE(m["rcpt_tos"].toArray(), (QJsonArray{"taro@example.com", "hanako@example.com"}));
    const QString raw = m["raw"].toString();
    // The header ends at the first blank line.
    const QString head = raw.left(raw.indexOf("\r\n\r\n"));
    QCOMPARE(head.contains("taro@example.com"), !hide);
    QCOMPARE(head.contains("hanako@example.com"), !hide);
    // Hidden recipients leave only an undisclosed-recipients To header.
    QCOMPARE(head.contains("\r\nTo: undisclosed-recipients:;\r\n"), hide);

    f.close();
    // The choice is written to the file as 0 or 1.
    QVERIFY(f.iniLines().contains(QStringLiteral("HideRecipients=%1").arg(int(hide))));
}

void SettingsPagesTest::simulationButton()
{
    FormFixture f;
    f.open();
    showPage(f, "RecipientsPage");
    QSignalSpy requested(&f.form(), &TSendMailForm::simulationRequested);
    // The button emits simulationRequested once per click.
    click(f, "Button16");
    QCOMPARE(requested.size(), 1);
}

QTEST_MAIN(SettingsPagesTest)

#include "tst_settingspages.moc"
