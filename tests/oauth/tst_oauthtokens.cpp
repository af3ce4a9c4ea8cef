// Access tokens of a browser-signed-in account: kept, refreshed, rotated and refused, against
// a token endpoint on 127.0.0.1.
#include "oauthfixture.h"
#include "common/failure.h"
#include "mail/oauthhttp.h"
#include "mail/oauthtokens.h"

#include <QTcpServer>
#include <QTest>
#include <optional>

namespace {

// The refresh token the fake server hands out when it is configured to rotate.
const QString Rotated = QStringLiteral("rotated-Refresh-77aa");

// Builds the expected access token: the fake server's prefix, a dash and a count. The tests expect
// the count to start at 1 in each fixture, so accessToken(n) names the n-th token issued.
QString accessToken(int n)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(FakeOAuthServer::AccessPrefix)).arg(n);
}

} // namespace

class OAuthTokensTest : public QObject
{
    Q_OBJECT

private slots:
    void keptUntilShortlyBeforeExpiry();
    void rotatedRefreshTokenReplacesTheOld();
    void refusedRefreshTokenSignsOut();
    void failedRequests_data();
    void failedRequests();
    void onlySafeAddresses_data();
    void onlySafeAddresses();
};

void OAuthTokensTest::keptUntilShortlyBeforeExpiry()
{
    OAuthFixture f;
    QVERIFY(f.start());
    OAuthTokenSource source(f.account, f.iniPath, FakeOAuthServer::quickSettings(), f.store());

    // Requests while the first refresh is on its way share it.
    std::optional<AccessToken> first, second;
    // The callbacks only store their answers, and QTRY_VERIFY runs the event loop until both have
    // arrived.
    source.requestToken([&](const AccessToken &a) { first = a; });
    source.requestToken([&](const AccessToken &a) { second = a; });
    QTRY_VERIFY(first && second);
    QCOMPARE(first->token, accessToken(1));
    QCOMPARE(second->token, accessToken(1));
    // After the shared refresh, TokenFrom gets the kept token without a new request; the server
    // has still seen a single /token call.
    QCOMPARE(TokenFrom(source).token, accessToken(1));
    const QList<QJsonObject> requests = f.server.requests(QStringLiteral("/token"));
    QCOMPARE(requests.size(), 1);
    // A refresh request carries the grant type, the stored refresh token, the client secret and
    // the account's scope.
    QCOMPARE(requests[0].value("grant_type").toString(), QStringLiteral("refresh_token"));
    QCOMPARE(requests[0].value("refresh_token").toString(), QLatin1String(FakeOAuthServer::RefreshToken));
    QCOMPARE(requests[0].value("client_secret").toString(), QLatin1String(FakeOAuthServer::ClientSecret));
    QCOMPARE(requests[0].value("scope").toString(), f.account.OAuthScope);

    // A token the server refused is not given again.
    source.forgetAccessToken();
    // forgetAccessToken drops the kept token, so the next call refreshes and gets token 2.
    QCOMPARE(TokenFrom(source).token, accessToken(2));

    // One that expires within 60 s is not kept.
    f.server.configure({{"expires_in", 60}});
    source.forgetAccessToken();
    // With expires_in at 60, no token is kept, so two calls in a row each refresh: tokens 3 and 4,
    // making four /token requests in all.
    QCOMPARE(TokenFrom(source).token, accessToken(3));
    QCOMPARE(TokenFrom(source).token, accessToken(4));
    QCOMPARE(f.server.requests(QStringLiteral("/token")).size(), 4);
    QVERIFY(f.log.errorLines().isEmpty());
    QVERIFY(f.secretsKept({QLatin1String(FakeOAuthServer::AccessPrefix), QLatin1String(FakeOAuthServer::RefreshToken),
                           QLatin1String(FakeOAuthServer::ClientSecret)}));
}

void OAuthTokensTest::rotatedRefreshTokenReplacesTheOld()
{
    OAuthFixture f;
    QVERIFY(f.start());
    // The server rotates the refresh token and issues access tokens that expire within 60 s, so
    // every call refreshes.
    f.server.configure({{"rotate", Rotated}, {"expires_in", 60}});
    OAuthTokenSource source(f.account, f.iniPath, FakeOAuthServer::quickSettings(), f.store());

    QCOMPARE(TokenFrom(source).token, accessToken(1));
    // The new refresh token replaces the old one both in the source and in the settings file,
    // where it does not appear as plain text.
    QCOMPARE(source.refreshToken(), Rotated);
    QCOMPARE(f.accountInFile().OAuthRefreshToken, Rotated);
    QVERIFY(!f.iniText().contains(Rotated));
    // The server takes only the new one now.
    QCOMPARE(TokenFrom(source).token, accessToken(2));
    // The second refresh sends the rotated token, not the original one.
    QCOMPARE(f.server.requests(QStringLiteral("/token")).last().value("refresh_token").toString(), Rotated);
    QVERIFY(f.log.errorLines().isEmpty());
    QVERIFY(f.secretsKept({Rotated, QLatin1String(FakeOAuthServer::RefreshToken), QLatin1String(FakeOAuthServer::AccessPrefix)}));
}

void OAuthTokensTest::refusedRefreshTokenSignsOut()
{
    OAuthFixture f;
    QVERIFY(f.start());
    // The server is told to accept only another refresh token, so the account's token is refused.
    f.server.configure({{"refresh_token", "another-Grant"}});
    OAuthTokenSource source(f.account, f.iniPath, FakeOAuthServer::quickSettings(), f.store());

    // Both mails fail permanently with the same message. Only the first one reaches the server.
    for (int mail = 0; mail < 2; ++mail) {
        const AccessToken answer = TokenFrom(source);
        QVERIFY(answer.token.isEmpty());
        QCOMPARE(answer.failure.kind, MailFailure::Kind::Permanent);
        QVERIFY2(answer.failure.text.contains(QStringLiteral("サインインし直してください")), qPrintable(answer.failure.text));
    }
    // The refused token is cleared in memory and in the file, while the client ID stays.
    QVERIFY(source.refreshToken().isEmpty());
    QVERIFY(f.accountInFile().OAuthRefreshToken.isEmpty());
    QCOMPARE(f.accountInFile().OAuthClientId, f.account.OAuthClientId);
    // Signed out, the second mail asks no server and logs nothing more.
    QCOMPARE(f.server.requests(QStringLiteral("/token")).size(), 1);
    // One error line in the fixture's log and in ErrorLogLines: the second mail adds none.
    QCOMPARE(f.log.errorLines().size(), 1);
    QCOMPARE(f.log.count(QStringLiteral("TSendMailForm.OAuthToken")), 1);
    QCOMPARE(ErrorLogLines().size(), 1);
    QVERIFY(ErrorLogLines()[0].contains(QStringLiteral("サインインし直してください")));
    QVERIFY(f.secretsKept({QLatin1String(FakeOAuthServer::RefreshToken), QLatin1String(FakeOAuthServer::ClientSecret)}));
}

// Each row names a fault, whether the failure must be permanent, and text the failure must
// contain.
void OAuthTokensTest::failedRequests_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("permanent");
    QTest::addColumn<QString>("reason");
    QTest::newRow("server error") << "500" << false << "HTTP 500";
    QTest::newRow("no server") << "closed" << false << "Cannot reach";
    QTest::newRow("no answer") << "silent" << false << "did not answer within";
    QTest::newRow("other error") << "client" << false << "invalid_client";
    // Of these faults, only the non-https address gives a permanent failure.
    QTest::newRow("not https") << "plain" << true << "not https://";
}

// Anything but a refused refresh token fails the mail for now, as a connection does; an
// address that is not https:// until it is changed.
void OAuthTokensTest::failedRequests()
{
    QFETCH(QString, fault);
    QFETCH(bool, permanent);
    QFETCH(QString, reason);
    OAuthFixture f;
    QVERIFY(f.start());
    // A listener that accepts connections but never answers. It is used by the "silent" row,
    // though every row creates it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    OAuthSettings settings = FakeOAuthServer::quickSettings();
    if (fault == QLatin1String("500")) {
        f.server.configure({{"fail_status", 500}});
    } else if (fault == QLatin1String("closed")) {
        // probe is destroyed at the end of this block, so its port is closed and the URL points at
        // a port where nobody listens.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        f.account.OAuthTokenUrl = QStringLiteral("http://127.0.0.1:%1/token").arg(probe.serverPort());
    } else if (fault == QLatin1String("silent")) {
        f.account.OAuthTokenUrl = QStringLiteral("http://127.0.0.1:%1/token").arg(silent.serverPort());
        // A 300 ms request limit lets the silent endpoint time out quickly.
        settings.requestLimitMs = 300;
    } else if (fault == QLatin1String("client")) {
        // With a wrong client secret, the failure must carry the invalid_client error.
        f.account.OAuthClientSecret = QStringLiteral("wrong-Secret");
    } else {
        f.account.OAuthTokenUrl = QStringLiteral("http://id.example.com/token");
    }
    OAuthTokenSource source(f.account, f.iniPath, settings, f.store());

    const AccessToken answer = TokenFrom(source);
    QVERIFY(answer.token.isEmpty());
    QCOMPARE(answer.failure.kind, permanent ? MailFailure::Kind::Permanent : MailFailure::Kind::Transient);
    QVERIFY2(answer.failure.text.contains(reason), qPrintable(answer.failure.text));
    // None of these faults touches the refresh token, in memory or in the file, unlike a refused
    // token.
    QCOMPARE(source.refreshToken(), f.account.OAuthRefreshToken);
    QCOMPARE(f.accountInFile().OAuthRefreshToken, QLatin1String(FakeOAuthServer::RefreshToken));
    QVERIFY(f.secretsKept({QLatin1String(FakeOAuthServer::RefreshToken), QLatin1String(FakeOAuthServer::ClientSecret)}));
}

void OAuthTokensTest::onlySafeAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://login.example.com/token" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/token" << true;
    QTest::newRow("http to ::1") << "http://[::1]:8080/token" << true;
    QTest::newRow("http to localhost") << "http://LocalHost/token" << true;
    QTest::newRow("http elsewhere") << "http://login.example.com/token" << false;
    QTest::newRow("http to another loopback name") << "http://127.0.0.1.example.com/token" << false;
    QTest::newRow("http to this machine's other address") << "http://127.0.0.2/token" << false;
    QTest::newRow("other scheme") << "ftp://login.example.com/token" << false;
    QTest::newRow("empty") << "" << false;
}

// RequireSafeOAuthUrl throws Failure for a refused URL, and passed records whether it returned
// normally.
void OAuthTokensTest::onlySafeAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    bool passed = true;
    try {
        RequireSafeOAuthUrl(QUrl(url));
    } catch (const Failure &e) {
        passed = false;
        QVERIFY(failureText(e).contains(QStringLiteral("not https://")));
    }
    QCOMPARE(passed, allowed);
}

QTEST_GUILESS_MAIN(OAuthTokensTest)
#include "tst_oauthtokens.moc"
