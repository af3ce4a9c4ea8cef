// The browser sign-in with the test as the browser: it follows the sign-in address to the
// token endpoint on 127.0.0.1, whose redirect brings the code back to the loopback address.
#include "oauthfixture.h"
#include "mail/oauthbrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// The refresh token the endpoint hands out on success. It must end up in the settings file and in
// no log.
const QString NewRefresh = QStringLiteral("browser-Refresh-6d2b");

} // namespace

class OAuthBrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void signIn_data();
    void signIn();
};

void OAuthBrowserTest::signIn_data()
{
    // A non-empty fault picks a failure. state makes the endpoint send back a wrong state, http
    // puts a plain-http sign-in address on another host, and browser makes opening the browser
    // fail. failure is text the error must contain, and page is text the browser must see at the
    // end of its redirects.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("page");
    QTest::newRow("signed in") << "" << "" << "サインインしました";
    QTest::newRow("wrong state") << "state" << "state differs" << "サインインできませんでした";
    QTest::newRow("plain http elsewhere") << "http" << "not https://" << "";
    QTest::newRow("no browser") << "browser" << "Cannot open the browser" << "";
}

void OAuthBrowserTest::signIn()
{
    QFETCH(QString, fault);
    QFETCH(QString, failure);
    QFETCH(QString, page);
    OAuthFixture f;
    QVERIFY(f.start());
    f.server.configure({{"refresh_token", NewRefresh}, {"wrong_state", fault == QLatin1String("state")}});
    if (fault == QLatin1String("http"))
        f.account.OAuthAuthUrl = QStringLiteral("http://id.example.com/authorize");

    QNetworkAccessManager browser;
    QList<QUrl> opened;
    QNetworkReply *shown = nullptr;
    // The lambda stands in for the browser. It records the address and fetches it with
    // QNetworkAccessManager, whose default policy follows the endpoint's redirect back to the
    // loopback listener. Returning false plays a browser that cannot be opened.
    OAuthBrowserSignIn signIn(f.account, FakeOAuthServer::quickSettings(), f.store(), [&](const QUrl &url) {
        opened.append(url);
        if (fault == QLatin1String("browser"))
            return false;
        shown = browser.get(QNetworkRequest(url));
        return true;
    });
    QSignalSpy signedIn(&signIn, &OAuthSignIn::signedIn);
    QSignalSpy failed(&signIn, &OAuthSignIn::failed);
    signIn.start();

    // Exactly one of the two signals must come, whatever the fault.
    QTRY_COMPARE(signedIn.size() + failed.size(), 1);
    if (failure.isEmpty()) {
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(f.accountInFile().OAuthRefreshToken, NewRefresh);
    } else {
        QVERIFY2(failed[0][0].toString().contains(failure), qPrintable(failed[0][0].toString()));
        // A failed sign-in leaves the file's refresh token as it was.
        QCOMPARE(f.accountInFile().OAuthRefreshToken, QLatin1String(FakeOAuthServer::RefreshToken));
    }
    if (fault == QLatin1String("http")) {
        // A plain-http address elsewhere is refused before any browser is opened.
        QVERIFY(opened.isEmpty());
        return;
    }
    QCOMPARE(opened.size(), 1);
    if (shown) {
        QTRY_VERIFY(shown->isFinished());
        QVERIFY(QString::fromUtf8(shown->readAll()).contains(page));
        QCOMPARE(shown->url().toString(QUrl::RemoveQuery).left(17), QStringLiteral("http://127.0.0.1:"));
    }

    const QUrlQuery asked(opened[0]);
    QCOMPARE(asked.queryItemValue("response_type"), QStringLiteral("code"));
    QCOMPARE(asked.queryItemValue("client_id"), f.account.OAuthClientId);
    QCOMPARE(asked.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    // A PKCE S256 challenge is a SHA-256 digest in base64url without padding: 32 bytes give 43
    // characters.
    QCOMPARE(asked.queryItemValue("code_challenge").size(), 43);
    QVERIFY(asked.queryItemValue("state").size() >= 16);
    QVERIFY(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith(QStringLiteral("http://127.0.0.1:")));
    // The endpoint took the code with the verifier of that challenge, or was never asked.
    const QList<QJsonObject> tokens = f.server.requests(QStringLiteral("/token"));
    // Only a successful row reaches the token endpoint. With a wrong state the code is never
    // exchanged.
    QCOMPARE(tokens.size(), failure.isEmpty() ? 1 : 0);
    if (!tokens.isEmpty()) {
        QCOMPARE(tokens[0].value("grant_type").toString(), QStringLiteral("authorization_code"));
        // The verifier also has 43 characters, the smallest length PKCE allows.
        QCOMPARE(tokens[0].value("code_verifier").toString().size(), 43);
    }
    QVERIFY(f.secretsKept({NewRefresh, QLatin1String(FakeOAuthServer::AccessPrefix),
                           QLatin1String(FakeOAuthServer::ClientSecret)}));
}

QTEST_GUILESS_MAIN(OAuthBrowserTest)
#include "tst_oauthbrowser.moc"
