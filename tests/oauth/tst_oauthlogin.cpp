// OAuth logins on the wire: XOAUTH2 and OAUTHBEARER against the test server, with tokens
// from the fake token endpoint or a token command.
#include "oauthfixture.h"
#include "sendmailfixture.h"
#include "mail/smtptranscript.h"

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Long enough to need the 12288-byte AUTH line of RFC 4954.
const QString LongPrefix = QString::fromLatin1(FakeOAuthServer::AccessPrefix) + QString(2048, QLatin1Char('t'));

// LongPrefix, a dash and n. With access_prefix set to LongPrefix, the tests use it as the n-th
// token the endpoint hands out.
QString IssuedToken(int n)
{
    return QStringLiteral("%1-%2").arg(LongPrefix).arg(n);
}

} // namespace

class TestOAuthLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mailGoesOutWithTheToken_data();
    void mailGoesOutWithTheToken();
    void expiringTokenIsRenewedBeforeTheLogin();
    void refusedTokenIsRenewedOnce_data();
    void refusedTokenIsRenewedOnce();
    void noMailWithoutAToken_data();
    void noMailWithoutAToken();

private:
    // A server taking token as the valid one, and a sender whose account signs in at the fixture.
    struct Rig
    {
        // The fixture comes first, so its settings file exists before smtp and sender use it.
        OAuthFixture oauth;
        SmtpTestServer smtp;
        // This file holds the token the SMTP test server accepts, passed to it with
        // --oauth-token-file. The token-command row reads it with cat.
        QTemporaryFile tokenFile;
        std::unique_ptr<Sender> sender;
        // This is created in start() because the sender it watches does not exist before then. The
        // destructor deletes it before the members, so it goes before the sender.
        QSignalSpy *released = nullptr;

        Rig(const QString &certs) : smtp(certs) {}
        ~Rig() { delete released; }
    };
    bool start(Rig &rig, const QString &announce, const QString &validToken);
    void setValidToken(Rig &rig, const QString &token);

    // Certificates made once for all tests. FCa is the test CA the senders trust.
    QTemporaryDir FCerts;
    QList<QSslCertificate> FCa;
};

void TestOAuthLogin::initTestCase()
{
    QVERIFY(FCerts.isValid());
    QVERIFY(SmtpTestServer::makeCertificates(FCerts.path()));
    FCa = SmtpTestServer::testCa(FCerts.path());
}

void TestOAuthLogin::setValidToken(Rig &rig, const QString &token)
{
    // resize(0) does not move the position, so seek(0) is needed to write from the start. flush()
    // makes the token visible to the server's next read.
    rig.tokenFile.resize(0);
    rig.tokenFile.seek(0);
    rig.tokenFile.write(token.toLatin1());
    rig.tokenFile.flush();
}

bool TestOAuthLogin::start(Rig &rig, const QString &announce, const QString &validToken)
{
    // The fixture's start writes the settings file with the endpoint's addresses. The token file
    // must be open before setValidToken writes to it.
    if (!rig.oauth.start() || !rig.tokenFile.open())
        return false;
    // Issued tokens become long enough to need the long AUTH line.
    rig.oauth.server.configure({{"access_prefix", LongPrefix}});
    setValidToken(rig, validToken);
    // The valid token is in the file before the server starts and reads it.
    if (!rig.smtp.start({QStringLiteral("--announce"), announce, QStringLiteral("--oauth-token-file"),
                         rig.tokenFile.fileName()}))
        return false;
    // The account is pointed at the SMTP test server and saved again, so the sender reads these
    // values from the settings file.
    rig.oauth.account.Server = QStringLiteral("127.0.0.1");
    rig.oauth.account.Port = rig.smtp.port();
    rig.oauth.account.FromAddress = QStringLiteral("relay@example.com");
    rig.oauth.account.Username = QString::fromLatin1(SmtpTestServer::User);
    rig.oauth.save();
    rig.sender = std::make_unique<Sender>(FCa);
    rig.sender->settings.oauth = FakeOAuthServer::quickSettings();
    rig.sender->sender.setSmtpSettings(rig.sender->settings);
    // Refresh tokens the sender renews are written to the fixture's settings file for this
    // account.
    rig.sender->sender.SetOAuth(rig.oauth.iniPath, [path = rig.oauth.iniPath](const TAccount &account, const QString &token) {
        StoreRefreshToken(path, account, token);
    });
    // entryReleased counts each mail the sender finishes with, sent or failed.
    rig.released = new QSignalSpy(&rig.sender->sender, &TSendMail::entryReleased);
    return true;
}

void TestOAuthLogin::mailGoesOutWithTheToken_data()
{
    // announce is the mechanism list the server advertises. mechanism is the one expected on the
    // wire: OAUTHBEARER when it is offered, even after XOAUTH2, and never PLAIN.
    QTest::addColumn<QString>("announce");
    QTest::addColumn<bool>("command");
    QTest::addColumn<QString>("mechanism");
    QTest::newRow("XOAUTH2 only") << "XOAUTH2" << false << "XOAUTH2";
    QTest::newRow("OAUTHBEARER first") << "PLAIN XOAUTH2 OAUTHBEARER" << false << "OAUTHBEARER";
    QTest::newRow("token command") << "XOAUTH2" << true << "XOAUTH2";
}

void TestOAuthLogin::mailGoesOutWithTheToken()
{
    QFETCH(QString, announce);
    QFETCH(bool, command);
    QFETCH(QString, mechanism);
    Rig rig(FCerts.path());
    // The command's token is also over 2048 characters, so both sources need the long AUTH line.
    QVERIFY(start(rig, announce, command ? QStringLiteral("command-Token-5b1") + QString(2048, QLatin1Char('c'))
                                         : IssuedToken(1)));
    TAccount account = rig.oauth.account;
    if (command) {
        account.AuthMethod = TAuthMethod::Command;
        account.TokenCommand = QStringLiteral("cat '%1'").arg(rig.tokenFile.fileName());
    }
    // Two mails: a token for the first, kept in memory for the second unless a command gives it.
    rig.sender->queue.push_back(testMail(account, QStringLiteral("one")));
    rig.sender->queue.push_back(testMail(account, QStringLiteral("two")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.released->size(), 2, 30000);

    QVERIFY2(rig.sender->errors().isEmpty(), qPrintable(rig.sender->errors().join('\n')));
    // Each mail logs in once, so two mails give two AUTH commands with the expected mechanism.
    QCOMPARE(rig.smtp.commands().count("AUTH " + mechanism), 2);
    QCOMPARE(rig.smtp.messages().size(), 2);
    // The second mail reuses the token in memory, so the endpoint is asked once. With a token
    // command it is never asked.
    QCOMPARE(rig.oauth.server.requests(QStringLiteral("/token")).size(), command ? 0 : 1);
    QVERIFY(rig.oauth.secretsKept({LongPrefix, QString::fromLatin1(FakeOAuthServer::RefreshToken),
                                   QString::fromLatin1(FakeOAuthServer::ClientSecret)}));
}

// A token within 60 s of its end is not offered: the next mail's login gets a new one first.
void TestOAuthLogin::expiringTokenIsRenewedBeforeTheLogin()
{
    Rig rig(FCerts.path());
    QVERIFY(start(rig, QStringLiteral("XOAUTH2"), IssuedToken(1)));
    // expires_in 30 is inside the 60 s window, so the first token already counts as expiring when
    // the second mail is sent. access_prefix is repeated, though configure would have kept it
    // anyway.
    rig.oauth.server.configure({{"access_prefix", LongPrefix}, {"expires_in", 30}});
    rig.sender->queue.push_back(testMail(rig.oauth.account, QStringLiteral("one")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.released->size(), 1, 30000);
    setValidToken(rig, IssuedToken(2));  // the server has seen the first expire
    rig.sender->queue.push_back(testMail(rig.oauth.account, QStringLiteral("two")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.released->size(), 2, 30000);

    QVERIFY2(rig.sender->errors().isEmpty(), qPrintable(rig.sender->errors().join('\n')));
    // One token request per mail, because the first token was not reused.
    QCOMPARE(rig.oauth.server.requests(QStringLiteral("/token")).size(), 2);
    QCOMPARE(rig.smtp.messages().size(), 2);
    QCOMPARE(rig.smtp.commands().count(QStringLiteral("AUTH XOAUTH2")), 2);  // neither login was refused
}

void TestOAuthLogin::refusedTokenIsRenewedOnce_data()
{
    // status is the text the refusal must report: 401 for XOAUTH2, invalid_token for OAUTHBEARER.
    QTest::addColumn<QString>("announce");
    QTest::addColumn<bool>("secondAccepted");
    QTest::addColumn<QString>("status");
    QTest::newRow("XOAUTH2, the new token passes") << "XOAUTH2" << true << "401";
    QTest::newRow("OAUTHBEARER, the new token passes") << "OAUTHBEARER" << true << "invalid_token";
    QTest::newRow("refused again: the mail fails") << "XOAUTH2" << false << "401";
}

void TestOAuthLogin::refusedTokenIsRenewedOnce()
{
    QFETCH(QString, announce);
    QFETCH(bool, secondAccepted);
    QFETCH(QString, status);
    Rig rig(FCerts.path());
    // When secondAccepted is true, the valid token is the second one issued, so the first is
    // refused and the renewed one passes. When it is false, no issued token matches, and the
    // renewal is refused as well.
    QVERIFY(start(rig, announce, secondAccepted ? IssuedToken(2) : QStringLiteral("none of them")));
    const QString transcriptPath = rig.sender->logs.dir.filePath(QStringLiteral("SendMail.log"));
    SmtpTranscript transcript(transcriptPath);
    auto mail = testMail(rig.oauth.account);
    // The mail's conversation is logged to this transcript, which is read back once the mail is
    // released.
    mail->IdLogFile = &transcript;
    rig.sender->queue.push_back(std::move(mail));
    QTRY_COMPARE_WITH_TIMEOUT(rig.released->size(), 1, 30000);
    QFile written(transcriptPath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray conversation = written.readAll();
    // The transcript shows the token masked as ********. Two such AUTH lines mean one login and
    // exactly one retry.
    QCOMPARE(conversation.count(": AUTH " + announce.toLatin1() + " ********<EOL>"), 2);

    QCOMPARE(rig.smtp.messages().size(), secondAccepted ? 1 : 0);
    // The retry with the renewed token happens on a new connection.
    QCOMPARE(rig.smtp.connections(), 2);
    QCOMPARE(rig.oauth.server.requests(QStringLiteral("/token")).size(), 2);
    const QString refused = QStringLiteral("TSendMailForm.SendMail:OAuth refused: status ") + status;
    // Each refusal logs one OAuth refused error. A second refusal ends the retries, and the 535
    // reply becomes the mail's error.
    QStringList errors{refused};
    if (!secondAccepted)
        errors << refused << QStringLiteral("TSendMailForm.SendMail:535 5.7.8 XOAUTH2 token refused");
    QCOMPARE(rig.sender->errors(), errors);
    // Each challenge was answered as its mechanism asks.
    for (const QJsonObject &event : rig.smtp.events()) {
        if (event.contains("answer_ok"))
            QVERIFY2(event["answer_ok"].toBool(), qPrintable(event["answer"].toString()));
    }
    // Both tokens start with LongPrefix, so this keeps either one out of the logs.
    QVERIFY(rig.oauth.secretsKept({LongPrefix}));
}

void TestOAuthLogin::noMailWithoutAToken_data()
{
    QTest::addColumn<QString>("announce");
    // A non-empty grant makes the endpoint refuse the account's refresh token. Only emptiness is
    // checked: the value itself is never sent.
    QTest::addColumn<QString>("grant");  // the endpoint's answer to the refresh
    QTest::addColumn<QString>("error");
    QTest::newRow("no OAuth login offered") << "PLAIN LOGIN" << "" << "TSendMailForm.SendMail:The server offers no OAuth login";
    QTest::newRow("signed out by the endpoint") << "XOAUTH2" << "invalid_grant" << "サインインし直してください";
}

void TestOAuthLogin::noMailWithoutAToken()
{
    QFETCH(QString, announce);
    QFETCH(QString, grant);
    QFETCH(QString, error);
    Rig rig(FCerts.path());
    QVERIFY(start(rig, announce, IssuedToken(1)));
    // Once the endpoint's refresh_token no longer matches the account's, the refresh is refused.
    if (!grant.isEmpty())
        rig.oauth.server.configure({{"refresh_token", QStringLiteral("another")}});
    rig.sender->queue.push_back(testMail(rig.oauth.account));
    QTRY_COMPARE_WITH_TIMEOUT(rig.released->size(), 1, 30000);

    QVERIFY(rig.smtp.messages().isEmpty());
    // The sender fails before sending any AUTH command.
    QCOMPARE(rig.smtp.commands().filter(QStringLiteral("AUTH")), QStringList());
    QVERIFY2(rig.sender->errors().join('\n').contains(error), qPrintable(rig.sender->errors().join('\n')));
    // Once the endpoint has refused it, the refresh token is cleared from the settings file.
    if (!grant.isEmpty())
        QCOMPARE(rig.oauth.accountInFile().OAuthRefreshToken, QString());
}

QTEST_MAIN(TestOAuthLogin)
#include "tst_oauthlogin.moc"
