// The account page's OAuth controls: the login method, the provider presets, the fields in
// the settings file and the browser sign-in from "サインイン…" against the fake token endpoint.
#include "fakeoauthserver.h"
#include "formfixture.h"
#include "logcapture.h"
#include "settingsfile/settingsfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

namespace {

// Distinct marker strings: the tests search the settings file's text for them, so a token or
// secret that reads back through accountInFile but is missing from that text is kept in the file
// in some form other than plain text.
const QString Token = QStringLiteral("shown-Refresh-3b7e");
const QString NewRefresh = QStringLiteral("button-Refresh-5c1d");
const QString Secret = QStringLiteral("typed-Secret-9a4f");
// Texts of SignInStateLabel that the tests compare with for an account that lacks, or holds, a
// refresh token.
const QString SignedOut = QStringLiteral("サインインしていません");
const QString SignedIn = QStringLiteral("サインイン済み");
// The scope the Microsoft preset is expected to put into OAuthScopeBox.
const QString MicrosoftScope = QStringLiteral("https://outlook.office.com/SMTP.Send offline_access");

// Used as indexes into OAuthProviderBox (fieldsRoundTrip compares its currentIndex with
// int(Custom)), so the order must match the box's items.
enum Provider { Microsoft, Google, Custom };

// The base account for every test: its server and port are what the custom preset leaves in place,
// and its name A is the one the sign-in error log line carries.
TAccount passwordAccount()
{
    TAccount account;
    account.Name = QStringLiteral("A");
    account.Server = QStringLiteral("a.example.com");
    account.Port = 25;
    account.FromAddress = QStringLiteral("a@example.com");
    account.Username = QStringLiteral("relay@example.com");
    return account;
}

// A browser account of provider, signed in with Token.
TAccount signedInAccount(const QString &provider)
{
    // Holding Token as the refresh token makes the page open in the signed-in state.
    TAccount account = passwordAccount();
    account.Auth = true;
    account.AuthMethod = TAuthMethod::Browser;
    account.OAuthProvider = provider;
    account.OAuthClientId = QStringLiteral("client-1");
    account.OAuthAuthUrl = QStringLiteral("https://id.example.com/authorize");
    account.OAuthTokenUrl = QStringLiteral("https://id.example.com/token");
    account.OAuthScope = QStringLiteral("smtp offline_access");
    account.OAuthRefreshToken = Token;
    return account;
}

// The window over a settings file that holds account, shown on the account page.
void openWith(FormFixture &f, const TAccount &account)
{
    TSettings settings;
    settings.Accounts = {account};
    settings.AccountIndex = 0;
    // The file is written before the fixture opens the window, so the window reads this account at
    // start.
    SaveSettingsFile(f.path(QStringLiteral("Rumbla.ini")), settings);
    f.open();
    f.form().show();
    // Later steps click and type into the window, so the run stops here if it never appears.
    if (!QTest::qWaitForWindowExposed(&f.form()))
        qFatal("the settings window was not shown");
    Gui::choosePage(f.form(), "AccountPage");
}

// Scrolls the page to widget, as the user does before using it.
template <typename T>
T *reveal(const FormFixture &f, const char *name)
{
    T *widget = f.find<T>(name);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // where it stands now
    // Scrolling then uses the geometry just laid out; with stale geometry the area could scroll to
    // where the widget used to stand.
    f.find<QScrollArea>("AccountScroll")->ensureWidgetVisible(widget);
    return widget;
}

void retype(const FormFixture &f, const char *name, const QString &text)
{
    // Selecting everything first makes the typed text replace the box's content; no Return
    // follows, so the edit is left as typed, which signInFromButton relies on for its uncommitted
    // scope.
    auto *box = reveal<QLineEdit>(f, name);
    box->selectAll();
    Gui::typeInto(box, text);
}

TAccount accountInFile(const FormFixture &f)
{
    // Reads the file afresh on each call, so it shows what has been written so far; value(0) gives
    // a default-constructed TAccount when the file holds no account.
    return ReadSettings(TMemIniFile(f.path(QStringLiteral("Rumbla.ini")))).Accounts.value(0);
}

QString state(const FormFixture &f)
{
    return f.find<QLabel>("SignInStateLabel")->text();
}

} // namespace

// Each test builds its own FormFixture, so no window or settings file is shared between them.
class AccountOAuthTest : public QObject
{
    Q_OBJECT

private slots:
    void methodEnablesControls_data();
    void methodEnablesControls();
    void presetsFillBoxes_data();
    void presetsFillBoxes();
    void fieldsRoundTrip();
    void registrationChangeSignsOut_data();
    void registrationChangeSignsOut();
    void senderTokenIsKept();
    void signInFromButton_data();
    void signInFromButton();
};

void AccountOAuthTest::methodEnablesControls_data()
{
    // method is the AuthMethodBox index (0 password, 1 browser, 2 command); the bool columns say
    // which control group should be usable under it.
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("oauth");
    QTest::addColumn<bool>("command");
    QTest::newRow("password") << 0 << true << false << false;
    QTest::newRow("browser") << 1 << false << true << false;
    QTest::newRow("command") << 2 << false << false << true;
}

void AccountOAuthTest::methodEnablesControls()
{
    QFETCH(int, method);
    QFETCH(bool, password);
    QFETCH(bool, oauth);
    QFETCH(bool, command);
    FormFixture f;
    TAccount account = passwordAccount();
    // Chosen from another method, so that every row changes the box.
    account.AuthMethod = method == 1 ? TAuthMethod::Command : TAuthMethod::Browser;
    openWith(f, account);
    Gui::choose(f.find<QComboBox>("AuthMethodBox"), method);

    // Password-only controls are disabled rather than hidden, while the OAuth and command controls
    // below are hidden; isVisibleTo asks whether each would show within the window.
    for (const char *name : {"PasswordBox", "CheckBox5", "CheckBox6", "CheckBox7", "CheckBox8"})
        QVERIFY2(f.find<QWidget>(name)->isEnabled() == password, name);
    // The user name box stays enabled under every method.
    QVERIFY(f.find<QWidget>("UserNameBox")->isEnabled());
    for (const char *name : {"OAuthProviderBox", "OAuthClientIdBox", "OAuthClientSecretBox", "OAuthAuthUrlBox",
                             "OAuthTokenUrlBox", "OAuthDeviceUrlBox", "OAuthScopeBox", "SignInButton",
                             "SignInStateLabel"})
        QVERIFY2(f.find<QWidget>(name)->isVisibleTo(&f.form()) == oauth, name);
    QCOMPARE(f.find<QWidget>("TokenCommandBox")->isVisibleTo(&f.form()), command);
    // The ToolButton2 action stays enabled whatever the method, and the client secret box masks
    // its text.
    QVERIFY(f.find<QAction>("ToolButton2")->isEnabled());
    QCOMPARE(f.find<QLineEdit>("OAuthClientSecretBox")->echoMode(), QLineEdit::Password);
}

void AccountOAuthTest::presetsFillBoxes_data()
{
    // chosen lists provider indexes picked one after another; readOnly says whether the URL and
    // scope boxes are locked by the preset, tenant whether the tenant box is enabled.
    QTest::addColumn<QList<int>>("chosen");  // providers, in the order chosen
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<QString>("authUrl");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("tenant");
    QTest::newRow("Microsoft 365") << QList<int>{Microsoft} << "smtp.office365.com" << "587" << true
                                   << "https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
                                   << MicrosoftScope << true << true;
    QTest::newRow("Google") << QList<int>{Google} << "smtp.gmail.com" << "587" << true
                            << "https://accounts.google.com/o/oauth2/v2/auth"
                            << "https://mail.google.com/" << true << false;
    // Custom alone keeps the account's own server and port, leaves the URLs and scope empty and
    // has startTls false.
    QTest::newRow("custom") << QList<int>{Custom} << "a.example.com" << "25" << false << "" << "" << false
                            << false;
    // Switching from Google to custom keeps the values Google filled in but unlocks the boxes for
    // editing.
    QTest::newRow("custom after Google") << QList<int>{Google, Custom} << "smtp.gmail.com" << "587" << true
                                         << "https://accounts.google.com/o/oauth2/v2/auth"
                                         << "https://mail.google.com/" << false << false;
}

void AccountOAuthTest::presetsFillBoxes()
{
    QFETCH(QList<int>, chosen);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(bool, startTls);
    QFETCH(QString, authUrl);
    QFETCH(QString, scope);
    QFETCH(bool, readOnly);
    QFETCH(bool, tenant);
    FormFixture f;
    openWith(f, passwordAccount());
    // Index 1 is the browser method, which shows the provider box.
    Gui::choose(f.find<QComboBox>("AuthMethodBox"), 1);
    for (const int provider : chosen)
        Gui::choose(reveal<QComboBox>(f, "OAuthProviderBox"), provider);

    QCOMPARE(f.find<QLineEdit>("MailServerBox")->text(), server);
    QCOMPARE(f.find<QComboBox>("SendMailPortBox")->currentText(), port);
    // CheckBox2 and CheckBox4 follow the row's startTls, and CheckBox11 is left unchecked in every
    // row.
    QCOMPARE(f.find<QCheckBox>("CheckBox2")->isChecked(), startTls);
    QVERIFY(!f.find<QCheckBox>("CheckBox11")->isChecked());
    QCOMPARE(f.find<QCheckBox>("CheckBox4")->isChecked(), startTls);
    QCOMPARE(f.find<QLineEdit>("OAuthAuthUrlBox")->text(), authUrl);
    QCOMPARE(f.find<QLineEdit>("OAuthScopeBox")->text(), scope);
    for (const char *name : {"OAuthAuthUrlBox", "OAuthTokenUrlBox", "OAuthDeviceUrlBox", "OAuthScopeBox"})
        QVERIFY2(f.find<QLineEdit>(name)->isReadOnly() == readOnly, name);
    QCOMPARE(f.find<QLineEdit>("OAuthTenantBox")->isEnabled(), tenant);
    // Only the Microsoft row has an enabled tenant box; typing a tenant rebuilds the token URL
    // with that tenant in its path.
    if (tenant) {
        retype(f, "OAuthTenantBox", QStringLiteral("contoso.example"));
        QCOMPARE(f.find<QLineEdit>("OAuthTokenUrlBox")->text(),
                 QStringLiteral("https://login.microsoftonline.com/contoso.example/oauth2/v2.0/token"));
    }

    // ToolButton2 commits the page into the account record and closing the window writes the file,
    // so the checks below read what was saved.
    Gui::clickAction(f.form(), "ToolButton2");
    f.close();
    const TAccount stored = accountInFile(f);
    QCOMPARE(stored.Server, server);
    QCOMPARE(stored.OAuthScope, scope);
    QCOMPARE(stored.AuthMethod, TAuthMethod::Browser);
}

// Typed on the page, committed, written, read back into a new window.
void AccountOAuthTest::fieldsRoundTrip()
{
    FormFixture f;
    openWith(f, passwordAccount());
    // The token command is typed under the command method and must survive the switch to the
    // browser method.
    Gui::choose(f.find<QComboBox>("AuthMethodBox"), 2);
    retype(f, "TokenCommandBox", QStringLiteral("oauth2l fetch --scope mail"));
    Gui::choose(f.find<QComboBox>("AuthMethodBox"), 1);
    Gui::choose(reveal<QComboBox>(f, "OAuthProviderBox"), Custom);
    retype(f, "OAuthClientIdBox", QStringLiteral("client-7"));
    retype(f, "OAuthClientSecretBox", Secret);
    retype(f, "OAuthAuthUrlBox", QStringLiteral("https://id.example.com/a"));
    retype(f, "OAuthTokenUrlBox", QStringLiteral("https://id.example.com/t"));
    retype(f, "OAuthDeviceUrlBox", QStringLiteral("https://id.example.com/d"));
    retype(f, "OAuthScopeBox", QStringLiteral("smtp offline_access"));
    Gui::clickAction(f.form(), "ToolButton2");
    f.close();

    const TAccount stored = accountInFile(f);
    QCOMPARE(stored.AuthMethod, TAuthMethod::Browser);
    QCOMPARE(stored.OAuthProvider, QStringLiteral("custom"));
    QCOMPARE(stored.OAuthClientId, QStringLiteral("client-7"));
    QCOMPARE(stored.OAuthClientSecret, Secret);
    QCOMPARE(stored.OAuthAuthUrl, QStringLiteral("https://id.example.com/a"));
    QCOMPARE(stored.OAuthTokenUrl, QStringLiteral("https://id.example.com/t"));
    QCOMPARE(stored.OAuthDeviceUrl, QStringLiteral("https://id.example.com/d"));
    QCOMPARE(stored.OAuthScope, QStringLiteral("smtp offline_access"));
    QCOMPARE(stored.TokenCommand, QStringLiteral("oauth2l fetch --scope mail"));
    // The secret reads back from the file yet never appears there as typed.
    QVERIFY(!f.iniLines().join('\n').contains(Secret));

    // A second window reads the same file and must show every field again; with no refresh token
    // it shows signed out.
    f.open();
    QCOMPARE(f.find<QComboBox>("AuthMethodBox")->currentIndex(), 1);
    QCOMPARE(f.find<QComboBox>("OAuthProviderBox")->currentIndex(), int(Custom));
    QCOMPARE(f.find<QLineEdit>("OAuthClientSecretBox")->text(), Secret);
    QCOMPARE(f.find<QLineEdit>("OAuthDeviceUrlBox")->text(), QStringLiteral("https://id.example.com/d"));
    QCOMPARE(f.find<QLineEdit>("TokenCommandBox")->text(), QStringLiteral("oauth2l fetch --scope mail"));
    QCOMPARE(state(f), SignedOut);
}

void AccountOAuthTest::registrationChangeSignsOut_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("box");  // typed into; "provider": Google chosen
    QTest::addColumn<bool>("signedOut");
    // Rows with signedOut true change the registration (client ID, token endpoint, tenant,
    // provider) and drop the refresh token; scope and secret edits keep it.
    QTest::newRow("client ID") << "custom" << "OAuthClientIdBox" << true;
    QTest::newRow("token endpoint") << "custom" << "OAuthTokenUrlBox" << true;
    QTest::newRow("tenant") << "microsoft" << "OAuthTenantBox" << true;
    QTest::newRow("provider") << "microsoft" << "provider" << true;
    QTest::newRow("scope") << "custom" << "OAuthScopeBox" << false;
    QTest::newRow("secret") << "custom" << "OAuthClientSecretBox" << false;
}

void AccountOAuthTest::registrationChangeSignsOut()
{
    QFETCH(QString, provider);
    QFETCH(QString, box);
    QFETCH(bool, signedOut);
    FormFixture f;
    openWith(f, signedInAccount(provider));
    QCOMPARE(state(f), SignedIn);

    if (box == QLatin1String("provider"))
        Gui::choose(reveal<QComboBox>(f, "OAuthProviderBox"), Google);
    else
        retype(f, qPrintable(box), QStringLiteral("changed"));
    // The label changes as soon as the box is edited, before anything is committed.
    QCOMPARE(state(f), signedOut ? SignedOut : SignedIn);
    Gui::clickAction(f.form(), "ToolButton2");
    f.close();
    // A dropped token is empty in the file; a kept one still reads back as Token, yet in neither
    // case is it in the text as written.
    QCOMPARE(accountInFile(f).OAuthRefreshToken, signedOut ? QString() : Token);
    QVERIFY(!f.iniLines().join('\n').contains(Token));
}

// A refresh token the sender got (rotated, or cleared on sign-out) reaches the file at once
// and stays in the record, so that the window's own save does not put the old one back.
void AccountOAuthTest::senderTokenIsKept()
{
    FormFixture f;
    const TAccount account = signedInAccount(QStringLiteral("custom"));
    openWith(f, account);
    QCOMPARE(state(f), SignedIn);

    // The token arrives for the account as it was opened and is in the file before the window
    // closes, again not as plain text.
    f.form().KeepRefreshToken(account, NewRefresh);
    QCOMPARE(accountInFile(f).OAuthRefreshToken, NewRefresh);
    QVERIFY(!f.iniLines().join('\n').contains(NewRefresh));
    // An empty token stands for a sign-out: the label turns to signed out and the file's token is
    // cleared.
    f.form().KeepRefreshToken(account, QString());
    QCOMPARE(state(f), SignedOut);
    QCOMPARE(accountInFile(f).OAuthRefreshToken, QString());
    // Closing runs the window's own save, which must not bring Token back from the page.
    f.close();
    QCOMPARE(accountInFile(f).OAuthRefreshToken, QString());
}

void AccountOAuthTest::signInFromButton_data()
{
    // fault picks what goes wrong: nothing, a reply whose state does not match (the server's
    // wrong_state), or an opener that reports failure; reason is text the failure label must
    // contain.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("signed in") << "" << "";
    QTest::newRow("foreign answer") << "state" << "state differs";
    QTest::newRow("no browser") << "browser" << "Cannot open the browser";
}

// The test is the browser: it follows the sign-in address to the fake endpoint, whose
// redirect brings the code back to the loopback address.
void AccountOAuthTest::signInFromButton()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    FakeOAuthServer server;
    QVERIFY(server.start());
    // The fake server hands out NewRefresh, so finding it in the file proves the token came from
    // this sign-in.
    server.configure({{"refresh_token", NewRefresh}, {"wrong_state", fault == QLatin1String("state")}});
    TAccount account = signedInAccount(QStringLiteral("custom"));
    // The fake server's own client credentials and its authorize and token URLs make the whole
    // flow run against it.
    account.OAuthClientId = QString::fromLatin1(FakeOAuthServer::ClientId);
    account.OAuthClientSecret = QString::fromLatin1(FakeOAuthServer::ClientSecret);
    account.OAuthAuthUrl = server.url(QStringLiteral("/authorize"));
    account.OAuthTokenUrl = server.url(QStringLiteral("/token"));
    // Starting without a refresh token makes the page show signed out before the click.
    account.OAuthRefreshToken.clear();
    FormFixture f;
    openWith(f, account);
    QNetworkAccessManager browser;
    QList<QUrl> opened;
    // The opener stands in for the system browser: it records each URL and either fetches it with
    // browser, so the redirect reaches the loopback listener, or returns false as when no browser
    // can be opened.
    f.form().SetUrlOpener([&](const QUrl &url) {
        opened.append(url);
        if (fault == QLatin1String("browser"))
            return false;
        browser.get(QNetworkRequest(url));
        return true;
    });
    // An edit not yet committed is signed in with the account.
    retype(f, "OAuthScopeBox", QStringLiteral("smtp offline_access mail"));
    QCOMPARE(state(f), SignedOut);

    // While the sign-in waits for the redirect the label asks the user to sign in in the browser;
    // a failed opener skips that state.
    Gui::click(reveal<QPushButton>(f, "SignInButton"));
    if (fault != QLatin1String("browser"))
        QCOMPARE(state(f), QStringLiteral("ブラウザでサインインしてください…"));
    // QTRY_VERIFY runs the event loop, letting the fetch, the redirect and the token request
    // complete, until the button is enabled again.
    QTRY_VERIFY(f.find<QPushButton>("SignInButton")->isEnabled());

    // The opener is called exactly once, and the authorize URL carries the scope that was typed
    // but never committed.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(QUrlQuery(opened[0]).queryItemValue("scope", QUrl::FullyDecoded),
             QStringLiteral("smtp offline_access mail"));
    // Neither the new token nor the client secret may appear as plain text in the file or in any
    // error log line.
    const QString iniText = f.iniLines().join('\n');
    QVERIFY(!iniText.contains(NewRefresh));
    QVERIFY(!iniText.contains(QLatin1String(FakeOAuthServer::ClientSecret)));
    const QStringList errors = ErrorLogLines();
    for (const QString &secret : {NewRefresh, QString::fromLatin1(FakeOAuthServer::ClientSecret)})
        QVERIFY(!errors.join('\n').contains(secret));
    // On success the token is saved with no error logged; on failure the label starts with the
    // failure prefix and holds the reason, the token stays empty and one log line names the click
    // handler and the account A.
    if (reason.isEmpty()) {
        QCOMPARE(state(f), SignedIn);
        QCOMPARE(accountInFile(f).OAuthRefreshToken, NewRefresh);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    } else {
        QVERIFY2(state(f).startsWith(QStringLiteral("サインインできませんでした: ")), qPrintable(state(f)));
        QVERIFY2(state(f).contains(reason), qPrintable(state(f)));
        QCOMPARE(accountInFile(f).OAuthRefreshToken, QString());
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("TSendMailForm.SignInButtonClick:A: ")), qPrintable(errors[0]));
    }
    // The uncommitted scope edit was saved along with the sign-in, whatever its outcome.
    QCOMPARE(accountInFile(f).OAuthScope, QStringLiteral("smtp offline_access mail"));
    // The record keeps the token: the window's own save at the end writes it again.
    f.close();
    QCOMPARE(accountInFile(f).OAuthRefreshToken, reason.isEmpty() ? NewRefresh : QString());
    QVERIFY(!f.iniLines().join('\n').contains(NewRefresh));
}

QTEST_MAIN(AccountOAuthTest)

#include "tst_accountoauth.moc"
