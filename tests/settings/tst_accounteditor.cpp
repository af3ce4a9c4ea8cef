// The account page: the account list, its toolbar and the clean/modified states.
#include "formfixture.h"
#include "logcapture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

// Account A is selected at start. Only B sets a port (465) and SSL, so A and C load whatever
// defaults the window applies.
const QString ThreeAccounts = QStringLiteral(
    "[SendMail]\r\nAccountCount=3\r\nAccountIndex=0\r\n"
    "[Account000]\r\nName=A\r\nServer=a.example.com\r\nFromAddress=a@example.com\r\n"
    "[Account001]\r\nName=B\r\nServer=b.example.com\r\nPort=465\r\nSSL=1\r\nFromAddress=b@example.com\r\n"
    "[Account002]\r\nName=C\r\nServer=c.example.com\r\nFromAddress=c@example.com\r\n");

// These texts are compared exactly against the scripted prompter's shown list.
const QString SwitchQuestion = QStringLiteral("データが変更されています。更新しますか？");
const QString DeleteQuestion = QStringLiteral("アカウントを削除しますか？");
const QString NoSenderAddressMessage = QStringLiteral("発信者のアドレスを入力してください。");
const QString NoAccountMessage =
    QStringLiteral("編集するアカウントがまだありません。\r\n先にアカウントを新規作成してください。");

// Enabled state of create, commit, undo and delete.
QString toolbar(const FormFixture &f)
{
    QString state;
    // Each action adds one character, so "1001" means create and delete are enabled while commit
    // and undo are not.
    for (const char *name : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4"})
        state += f.find<QAction>(name)->isEnabled() ? '1' : '0';
    return state;
}

void showForm(FormFixture &f)
{
    f.form().show();
    // Change tracking starts only at the first show, so tests that check modified states must show
    // the window before they type.
    if (!QTest::qWaitForWindowExposed(&f.form()))
        qFatal("the settings window was not shown");
}

QString server(const FormFixture &f)
{
    return f.find<QLineEdit>("MailServerBox")->text();
}

void appendToServer(const FormFixture &f, const QString &text)
{
    auto *box = f.find<QLineEdit>("MailServerBox");
    // Moving the cursor to the end without selecting makes the typed text append to the current
    // server name.
    box->end(false);
    Gui::typeInto(box, text);
}

// The entry lines of one section of the settings file.
QStringList section(const QStringList &lines, const QString &name)
{
    // The header must stand alone on a line, as in "[Account000]".
    const int start = lines.indexOf(QLatin1Char('[') + name + QLatin1Char(']'));
    if (start < 0)
        return {};
    // The section ends at the next empty line. When there is none, the negative length makes mid
    // return the rest of the list.
    const int end = lines.indexOf(QString(), start);
    return lines.mid(start + 1, end - start - 1);
}

} // namespace

class AccountEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void trackingStartsAtFirstShow();
    void commitAndUndo();
    void switchWithPendingEdits_data();
    void switchWithPendingEdits();
    void reselectingShownAccountDoesNothing();
    void createAccount();
    void deleteAccounts();
    void noAccountYet();
    void portCommitted_data();
    void portCommitted();
    void passwordDoubleClickTogglesMask();
    void commitNeedsSenderAddress_data();
    void commitNeedsSenderAddress();
    void switchAnsweredYesNeedsSenderAddress();
};

// Edits made before the first show change the box, but they leave the toolbar clean. Before the
// show, delete is disabled as well ("1000"). Once shown, one typed character turns the state to
// "0111".
void AccountEditorTest::trackingStartsAtFirstShow()
{
    FormFixture f(ThreeAccounts);
    f.open();
    appendToServer(f, QStringLiteral("x"));
    f.find<QCheckBox>("CheckBox2")->setChecked(true);
    QCOMPARE(server(f), QStringLiteral("a.example.comx"));
    QCOMPARE(toolbar(f), QStringLiteral("1000"));

    showForm(f);
    QCOMPARE(toolbar(f), QStringLiteral("1001"));
    appendToServer(f, QStringLiteral("y"));
    QCOMPARE(toolbar(f), QStringLiteral("0111"));
    QVERIFY(f.prompter().shown.isEmpty());
}

void AccountEditorTest::commitAndUndo()
{
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);

    // Undo puts back the stored server name and returns the toolbar to the clean state.
    appendToServer(f, QStringLiteral("x"));
    Gui::clickAction(f.form(), "ToolButton3");
    QCOMPARE(server(f), QStringLiteral("a.example.com"));
    QCOMPARE(toolbar(f), QStringLiteral("1001"));

    appendToServer(f, QStringLiteral("x"));
    Gui::click(f.find<QCheckBox>("CheckBox3"));
    // Commit stores both the server edit and the CheckBox3 change. Switching to B and back shows
    // them with no question, because the page is clean.
    Gui::clickAction(f.form(), "ToolButton2");
    QCOMPARE(toolbar(f), QStringLiteral("1001"));
    Gui::choose(f.find<QComboBox>("ComboBox2"), 1);
    QCOMPARE(server(f), QStringLiteral("b.example.com"));
    QVERIFY(!f.find<QCheckBox>("CheckBox3")->isChecked());
    Gui::choose(f.find<QComboBox>("ComboBox2"), 0);
    QCOMPARE(server(f), QStringLiteral("a.example.comx"));
    QVERIFY(f.find<QCheckBox>("CheckBox3")->isChecked());
    QVERIFY(f.prompter().shown.isEmpty());
}

void AccountEditorTest::switchWithPendingEdits_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("shownIndex");
    QTest::addColumn<QString>("shownServer");
    QTest::addColumn<QString>("toolbarAfter");
    QTest::addColumn<QString>("firstServerAfter");  // A's record, seen by switching back

    // No keeps A shown with its edits pending. Ignore and Yes both move to B, but only Yes writes
    // "x" into A's record. An empty last column skips the check of switching back.
    QTest::newRow("no keeps the edits") << QMessageBox::No << 0 << "a.example.comx" << "0111" << QString();
    QTest::newRow("ignore drops them") << QMessageBox::Ignore << 1 << "b.example.com" << "1001"
                                       << "a.example.com";
    QTest::newRow("yes stores them") << QMessageBox::Yes << 1 << "b.example.com" << "1001"
                                     << "a.example.comx";
}

void AccountEditorTest::switchWithPendingEdits()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, shownIndex);
    QFETCH(QString, shownServer);
    QFETCH(QString, toolbarAfter);
    QFETCH(QString, firstServerAfter);

    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    appendToServer(f, QStringLiteral("x"));
    f.prompter().answers << answer;
    Gui::choose(f.find<QComboBox>("ComboBox2"), 1);

    QCOMPARE(f.prompter().shown, QStringList{SwitchQuestion});
    auto *accounts = f.find<QComboBox>("ComboBox2");
    QCOMPARE(accounts->currentIndex(), shownIndex);
    QCOMPARE(server(f), shownServer);
    QCOMPARE(toolbar(f), toolbarAfter);
    // Switching back from the clean B asks nothing, so the shown list stays at one entry.
    if (!firstServerAfter.isEmpty()) {
        QVERIFY(f.find<QCheckBox>("CheckBox2")->isChecked());  // B's own SSL flag
        Gui::choose(f.find<QComboBox>("ComboBox2"), 0);
        QCOMPARE(server(f), firstServerAfter);
        QCOMPARE(f.prompter().shown.size(), 1);
    }
    QCOMPARE(accounts->itemText(0), QStringLiteral("A"));

    // Whatever the answer, A keeps its name in the written settings.
    f.close();
    QVERIFY(section(f.iniLines(), "Account000").contains("Name=A"));
}

void AccountEditorTest::reselectingShownAccountDoesNothing()
{
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    // Choosing the index already shown raises no question and leaves the edits pending.
    appendToServer(f, QStringLiteral("x"));
    Gui::choose(f.find<QComboBox>("ComboBox2"), 0);
    QVERIFY(f.prompter().shown.isEmpty());
    QCOMPARE(server(f), QStringLiteral("a.example.comx"));
    QCOMPARE(toolbar(f), QStringLiteral("0111"));
}

void AccountEditorTest::createAccount()
{
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    Gui::choose(f.find<QComboBox>("ComboBox2"), 1);
    auto *accounts = f.find<QComboBox>("ComboBox2");

    // A cancelled name prompt adds nothing and keeps B shown.
    f.prompter().names << std::nullopt;
    Gui::clickAction(f.form(), "ToolButton1");
    QCOMPARE(f.prompter().shown, QStringList{"新規アカウント|アカウント名を入力してください。"});
    QCOMPARE(accounts->count(), 3);
    QCOMPARE(server(f), QStringLiteral("b.example.com"));

    // The new account is appended at index 3 and shown at once. It starts with an empty server,
    // port 25, CheckBox5 checked and SSL off, and it counts as clean.
    f.prompter().names << QStringLiteral("D");
    Gui::clickAction(f.form(), "ToolButton1");
    QCOMPARE(accounts->count(), 4);
    QCOMPARE(accounts->currentIndex(), 3);
    QCOMPARE(accounts->currentText(), QStringLiteral("D"));
    QCOMPARE(server(f), QString());
    QCOMPARE(f.find<QComboBox>("SendMailPortBox")->currentText(), QStringLiteral("25"));
    QVERIFY(f.find<QCheckBox>("CheckBox5")->isChecked());
    QVERIFY(!f.find<QCheckBox>("CheckBox2")->isChecked());
    QCOMPARE(toolbar(f), QStringLiteral("1001"));

    f.close();
    // The fourth account is written as Account003 with its defaults stored explicitly.
    const QStringList created = section(f.iniLines(), "Account003");
    QVERIFY(created.contains("Name=D"));
    QVERIFY(created.contains("Port=25"));
    QVERIFY(created.contains("SSL=0"));
}

void AccountEditorTest::deleteAccounts()
{
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    auto *accounts = f.find<QComboBox>("ComboBox2");
    Gui::choose(f.find<QComboBox>("ComboBox2"), 1);

    // Answering No to the delete question keeps the account.
    f.prompter().answers << QMessageBox::No;
    Gui::clickAction(f.form(), "ToolButton4");
    QCOMPARE(accounts->count(), 3);

    f.prompter().answers << QMessageBox::Yes;
    // Deleting B selects index 0, and C moves up to index 1.
    Gui::clickAction(f.form(), "ToolButton4");
    QCOMPARE(accounts->count(), 2);
    QCOMPARE(accounts->currentIndex(), 0);
    QCOMPARE(server(f), QStringLiteral("a.example.com"));
    // The account now standing where the deleted one stood is shown when chosen.
    Gui::choose(f.find<QComboBox>("ComboBox2"), 1);
    QCOMPARE(server(f), QStringLiteral("c.example.com"));

    f.prompter().answers << QMessageBox::Yes << QMessageBox::Yes;
    // The last two deletions empty the list. The server box keeps the text of the last account
    // shown, create stays enabled, and each of the four clicks asked once.
    Gui::clickAction(f.form(), "ToolButton4");
    Gui::clickAction(f.form(), "ToolButton4");
    QCOMPARE(accounts->count(), 0);
    QCOMPARE(accounts->currentText(), QString());
    QCOMPARE(toolbar(f), QStringLiteral("1000"));
    QCOMPARE(server(f), QStringLiteral("a.example.com"));
    QCOMPARE(f.prompter().shown, QStringList(4, DeleteQuestion));

    f.close();
    // After everything is deleted, no first-account section is written.
    QVERIFY(section(f.iniLines(), "Account000").isEmpty());
}

void AccountEditorTest::noAccountYet()
{
    FormFixture f;
    f.open();
    showForm(f);
    // With no settings file there is no account. Each of the two typed characters raises the
    // no-account message once, and the toolbar stays as it was.
    appendToServer(f, QStringLiteral("ab"));
    QCOMPARE(f.prompter().shown, QStringList(2, NoAccountMessage));
    QCOMPARE(toolbar(f), QStringLiteral("1000"));
}

void AccountEditorTest::portCommitted_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // A port that is not a number is stored as 25. Port 465 is stored as typed, and neither SSL
    // box is checked automatically.
    QTest::newRow("not a number") << "abc" << "Port=25";
    QTest::newRow("implicit TLS port") << "465" << "Port=465";
}

void AccountEditorTest::portCommitted()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    QLineEdit *port = f.find<QComboBox>("SendMailPortBox")->lineEdit();
    port->selectAll();
    Gui::typeInto(port, typed);
    Gui::clickAction(f.form(), "ToolButton2");
    QVERIFY(!f.find<QCheckBox>("CheckBox2")->isChecked());
    QVERIFY(!f.find<QCheckBox>("CheckBox11")->isChecked());

    f.close();
    const QStringList first = section(f.iniLines(), "Account000");
    QVERIFY2(first.contains(stored), qPrintable(first.join(' ')));
    QVERIFY(first.contains("SSL=0"));
    // The fallback to port 25 writes nothing to the error log.
    QVERIFY(ErrorLogLines().isEmpty());
}

void AccountEditorTest::passwordDoubleClickTogglesMask()
{
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    auto *password = f.find<QLineEdit>("PasswordBox");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QTest::mouseDClick(password, Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QTest::mouseDClick(password, Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

// Empty addresses and those without exactly one @ and both parts are refused. So are addresses
// with a blank, CR, LF, NUL or angle bracket. Dots, plus signs and subdomains are accepted.
void AccountEditorTest::commitNeedsSenderAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");

    QTest::newRow("empty") << "" << true;
    QTest::newRow("no @") << "a.example.com" << true;
    QTest::newRow("no local part") << "@example.com" << true;
    QTest::newRow("no domain") << "a@" << true;
    QTest::newRow("two @") << "a@b@example.com" << true;
    QTest::newRow("blank") << "a @example.com" << true;
    QTest::newRow("CR") << "a@example.com\r" << true;
    QTest::newRow("LF") << "a@exam\nple.com" << true;
    QTest::newRow("NUL") << QStringLiteral("a%1@example.com").arg(QChar(0)) << true;
    QTest::newRow("angle brackets") << "<a@example.com>" << true;
    QTest::newRow("closing bracket") << "a@example.com>" << true;
    QTest::newRow("plain") << "a@example.com" << false;
    QTest::newRow("sub-address, subdomain") << "a.b+quake@mail.example.jp" << false;
}

// The account is not stored: the address box gets the focus and the edits stay pending.
void AccountEditorTest::commitNeedsSenderAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    appendToServer(f, QStringLiteral("x"));
    auto *box = f.find<QLineEdit>("LabeledEdit2");
    box->setText(address);
    // Focus is moved away first, so the check below can show that a refusal moves it back to the
    // address box.
    f.find<QLineEdit>("UserNameBox")->setFocus();

    Gui::clickAction(f.form(), "ToolButton2");
    QCOMPARE(f.prompter().shown, refused ? QStringList{NoSenderAddressMessage} : QStringList());
    QCOMPARE(toolbar(f), refused ? QStringLiteral("0111") : QStringLiteral("1001"));
    QCOMPARE(f.form().focusWidget() == box, refused);
    QCOMPARE(box->text(), address);

    f.close();
    const QStringList first = section(f.iniLines(), "Account000");
    QCOMPARE(first.contains("Server=a.example.comx"), !refused);
    // When the commit is refused, the old address stays in the file. When it is accepted, the
    // typed address replaces it, and only the "plain" row matches the old one.
    QCOMPARE(first.contains("FromAddress=a@example.com"), refused || address == "a@example.com");
}

// Answering Yes to the switch question runs the same address check as commit. The invalid "a" is
// refused, so the page stays on A with the box focused and the edits pending.
void AccountEditorTest::switchAnsweredYesNeedsSenderAddress()
{
    FormFixture f(ThreeAccounts);
    f.open();
    showForm(f);
    auto *box = f.find<QLineEdit>("LabeledEdit2");
    box->selectAll();
    Gui::typeInto(box, QStringLiteral("a"));
    f.prompter().answers << QMessageBox::Yes;
    Gui::choose(f.find<QComboBox>("ComboBox2"), 1);

    QCOMPARE(f.prompter().shown, (QStringList{SwitchQuestion, NoSenderAddressMessage}));
    QCOMPARE(f.find<QComboBox>("ComboBox2")->currentIndex(), 0);
    QCOMPARE(box->text(), QStringLiteral("a"));
    QCOMPARE(f.form().focusWidget(), box);
    QCOMPARE(toolbar(f), QStringLiteral("0111"));

    f.close();
    // Closing while the edits are pending writes A's stored address, not the rejected one.
    QVERIFY(section(f.iniLines(), "Account000").contains("FromAddress=a@example.com"));
}

QTEST_MAIN(AccountEditorTest)

#include "tst_accounteditor.moc"
