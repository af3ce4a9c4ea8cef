// The SASL responses of an OAuth login, in the wire forms servers document.
#include "mail/oauthsasl.h"

#include <QTest>

class OAuthSaslTest : public QObject
{
    Q_OBJECT

private slots:
    void initialResponse_data();
    void initialResponse();
    void mechanismChoice_data();
    void mechanismChoice();
    void errorChallenge_data();
    void errorChallenge();
};

// Each row gives the mechanism, the user and the expected response before Base64 encoding. The
// token literal is the same one initialResponse passes, so only the mechanism and the user differ
// between rows.
void OAuthSaslTest::initialResponse_data()
{
    QTest::addColumn<int>("mechanism");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("decoded");
    const QString token = QStringLiteral("ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg");
    // XOAUTH2 form: the user= and auth=Bearer fields each end with 0x01, and a last 0x01 closes
    // the message. The literal is split after \x01 because a hex escape would otherwise also take
    // the following 'a' of auth as a digit.
    QTest::newRow("xoauth2") << int(OAuthMechanism::XOAuth2) << "someuser@example.com"
                             << QByteArray("user=someuser@example.com\x01" "auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\x01\x01");
    // OAUTHBEARER form: the header "n,a=<user>," comes first. Next come the host and port fields,
    // from the server and port that initialResponse passes, and then the same auth field and
    // closing bytes as XOAUTH2.
    QTest::newRow("oauthbearer") << int(OAuthMechanism::OAuthBearer) << "someuser@example.com"
                                 << QByteArray("n,a=someuser@example.com,\x01host=smtp.example.com\x01port=587\x01"
                                               "auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\x01\x01");
    // In the authzid, '=' becomes =3D and ',' becomes =2C, so the user "a=b,c" is written as
    // a=3Db=2Cc.
    QTest::newRow("oauthbearer escapes the authzid") << int(OAuthMechanism::OAuthBearer) << "a=b,c"
                                                     << QByteArray("n,a=a=3Db=2Cc,\x01host=smtp.example.com\x01port=587\x01"
                                                                   "auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\x01\x01");
}

// Checks both directions. The second compare fails if the response differs from the plain Base64
// of the expected bytes, for example through extra line breaks.
void OAuthSaslTest::initialResponse()
{
    QFETCH(int, mechanism);
    QFETCH(QString, user);
    QFETCH(QByteArray, decoded);
    const QByteArray response =
        OAuthInitialResponse(OAuthMechanism(mechanism), user, QStringLiteral("smtp.example.com"), 587,
                             QStringLiteral("ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"));
    QCOMPARE(QByteArray::fromBase64(response), decoded);
    QCOMPARE(response, decoded.toBase64());
}

void OAuthSaslTest::mechanismChoice_data()
{
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<int>("mechanism");
    QTest::addColumn<QByteArray>("name");
    // OAUTHBEARER wins when the server announces both mechanisms. The lowercase "xoauth2" row
    // shows that matching ignores case, while the returned name is uppercase. With neither
    // mechanism announced, the result is None and its name is empty.
    QTest::newRow("both") << QStringList{"LOGIN", "XOAUTH2", "OAUTHBEARER"} << int(OAuthMechanism::OAuthBearer)
                          << QByteArray("OAUTHBEARER");
    QTest::newRow("xoauth2 only") << QStringList{"PLAIN", "xoauth2"} << int(OAuthMechanism::XOAuth2)
                                  << QByteArray("XOAUTH2");
    QTest::newRow("none") << QStringList{"PLAIN", "LOGIN"} << int(OAuthMechanism::None) << QByteArray();
}

void OAuthSaslTest::mechanismChoice()
{
    QFETCH(QStringList, announced);
    QFETCH(int, mechanism);
    QFETCH(QByteArray, name);
    QCOMPARE(int(ChooseOAuthMechanism(announced)), mechanism);
    QCOMPARE(OAuthMechanismName(OAuthMechanism(mechanism)), name);
}

void OAuthSaslTest::errorChallenge_data()
{
    QTest::addColumn<int>("mechanism");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("answer");
    // Google's documented challenge, a JSON number, the RFC's form, and no JSON at all.
    QTest::newRow("xoauth2 401")
        << int(OAuthMechanism::XOAuth2)
        << QByteArray("eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIG1hYyIsInNjb3BlIjoiaHR0cHM6Ly9tYWlsLmdvb2dsZS5jb20vIn0K")
        << "401" << QByteArray();
    // A numeric JSON status comes back as its decimal text.
    QTest::newRow("xoauth2 numeric") << int(OAuthMechanism::XOAuth2) << QByteArray(R"({"status":400})").toBase64()
                                     << "400" << QByteArray();
    // For OAUTHBEARER the client answers the error challenge with "AQ==". For XOAUTH2 the answer
    // is empty.
    QTest::newRow("oauthbearer invalid_token")
        << int(OAuthMechanism::OAuthBearer)
        << QByteArray(R"({"status":"invalid_token","scope":"smtp","openid-configuration":"https://id.example.com/"})")
               .toBase64()
        << "invalid_token" << QByteArray("AQ==");
    // A challenge that is not JSON gives an empty status, but the answer still follows the
    // mechanism.
    QTest::newRow("not json") << int(OAuthMechanism::OAuthBearer) << QByteArray("bm90IGpzb24=") << ""
                              << QByteArray("AQ==");
}

void OAuthSaslTest::errorChallenge()
{
    QFETCH(int, mechanism);
    QFETCH(QByteArray, challenge);
    QFETCH(QString, status);
    QFETCH(QByteArray, answer);
    QCOMPARE(OAuthChallengeStatus(challenge), status);
    // The answer depends only on the mechanism, never on the challenge.
    QCOMPARE(OAuthErrorChallengeAnswer(OAuthMechanism(mechanism)), answer);
}

QTEST_GUILESS_MAIN(OAuthSaslTest)
#include "tst_oauthsasl.moc"
