// The device sign-in against a token endpoint on 127.0.0.1 that plays each answer of RFC 8628.
#include "oauthfixture.h"
#include "mail/oauthdevice.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// The refresh token handed out at the end of a successful device sign-in.
const QString NewRefresh = QStringLiteral("device-Refresh-3a9c");

} // namespace

class OAuthDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void polls_data();
    void polls();
    void googleHasNoDeviceSignIn();
};

void OAuthDeviceTest::polls_data()
{
    // script is the answer the /token endpoint gives to each poll in turn. polls is the number of
    // token requests expected, here equal to the length of the script.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("polls");
    QTest::newRow("pending, slow down, signed in") << QStringList{"authorization_pending", "slow_down", "ok"} << "" << 3;
    QTest::newRow("expired") << QStringList{"authorization_pending", "expired_token"} << "The code expired" << 2;
    QTest::newRow("denied") << QStringList{"access_denied"} << "refused" << 1;
    QTest::newRow("other error") << QStringList{"invalid_client"} << "invalid_client" << 1;
}

void OAuthDeviceTest::polls()
{
    QFETCH(QStringList, script);
    QFETCH(QString, failure);
    QFETCH(int, polls);
    OAuthFixture f;
    QVERIFY(f.start());
    // The script and the new refresh token are set after start(), and they hold from the next
    // request on.
    f.server.configure({{"device_script", QJsonArray::fromStringList(script)}, {"refresh_token", NewRefresh}});
    const OAuthSettings settings = FakeOAuthServer::quickSettings();
    OAuthDeviceSignIn signIn(f.account, settings, f.store());
    QSignalSpy code(&signIn, &OAuthDeviceSignIn::userCodeReady);
    QSignalSpy signedIn(&signIn, &OAuthSignIn::signedIn);
    QSignalSpy failed(&signIn, &OAuthSignIn::failed);
    signIn.start();

    QTRY_COMPARE(signedIn.size() + failed.size(), 1);
    QCOMPARE(code.size(), 1);
    // The sign-in passes on the verification address and user code from the endpoint's /device
    // answer, once.
    QCOMPARE(code[0][0].toString(), QStringLiteral("https://example.com/device"));
    QCOMPARE(code[0][1].toString(), QStringLiteral("WDJB-MJHT"));
    const QList<QJsonObject> device = f.server.requests(QStringLiteral("/device"));
    QCOMPARE(device.size(), 1);
    QCOMPARE(device[0].value("client_id").toString(), f.account.OAuthClientId);
    QCOMPARE(device[0].value("scope").toString(), f.account.OAuthScope);

    const QList<QJsonObject> tokens = f.server.requests(QStringLiteral("/token"));
    QCOMPARE(tokens.size(), polls);
    for (const QJsonObject &poll : tokens) {
        // Every poll uses the device-code grant type with the same device code and sends the
        // client secret.
        QCOMPARE(poll.value("grant_type").toString(), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code"));
        QCOMPARE(poll.value("device_code").toString(), QStringLiteral("device-1"));
        QCOMPARE(poll.value("client_secret").toString(), f.account.OAuthClientSecret);
    }
    // The interval the server gave (1 s), and 5 s more after slow_down; timers never fire early.
    for (int i = 1; i < tokens.size(); ++i) {
        // script[i - 1] is the answer that came before poll i. For the first row, the gap after
        // authorization_pending must be at least 1 × 20 × 0.9 = 18 ms. The gap after slow_down
        // must be at least 6 × 20 × 0.9 = 108 ms.
        const int seconds = script[i - 1] == QLatin1String("slow_down") ? 6 : 1;
        const double gapMs = (tokens[i].value("time").toDouble() - tokens[i - 1].value("time").toDouble()) * 1000;
        QVERIFY2(gapMs >= seconds * settings.pollUnitMs * 0.9, qPrintable(QString::number(gapMs)));
    }

    if (failure.isEmpty()) {
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(f.accountInFile().OAuthRefreshToken, NewRefresh);
        // The token read back through the settings reader is the new one, yet its text does not
        // appear anywhere in the raw file.
        QVERIFY(!f.iniText().contains(NewRefresh));
    } else {
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed[0][0].toString().contains(failure), qPrintable(failed[0][0].toString()));
        // On failure the file keeps the refresh token the account started with.
        QCOMPARE(f.accountInFile().OAuthRefreshToken, QLatin1String(FakeOAuthServer::RefreshToken));
    }
    QVERIFY(f.secretsKept({NewRefresh, QLatin1String(FakeOAuthServer::AccessPrefix),
                           QLatin1String(FakeOAuthServer::ClientSecret)}));
}

// The fixture's endpoint is never started. The refusal comes from the provider alone, and its
// message must point to the browser and to the token command instead.
void OAuthDeviceTest::googleHasNoDeviceSignIn()
{
    OAuthFixture f;
    f.account.OAuthProvider = QStringLiteral("google");
    f.account.OAuthDeviceUrl = QStringLiteral("https://id.example.com/device");
    OAuthDeviceSignIn signIn(f.account, FakeOAuthServer::quickSettings(), f.store());
    QSignalSpy failed(&signIn, &OAuthSignIn::failed);
    signIn.start();
    QTRY_COMPARE(failed.size(), 1);
    const QString reason = failed[0][0].toString();
    QVERIFY2(reason.contains(QStringLiteral("does not allow the device sign-in")), qPrintable(reason));
    QVERIFY(reason.contains(QStringLiteral("browser")));
    QVERIFY(reason.contains(QStringLiteral("token command")));
}

QTEST_GUILESS_MAIN(OAuthDeviceTest)
#include "tst_oauthdevice.moc"
