/*
 * Runs an OAuth authorization-code sign-in with PKCE through the user's browser. begin listens on
 * a loopback port, opens the authorization URL and starts a time limit. accept and read take the
 * browser's redirect, check its state and trade its code for tokens through requestTokens. Timer,
 * server and socket events all run through step. answerBrowser, tied to signedIn and failed,
 * closes the listener and writes the result page to the socket that brought the redirect.
 */
#include "oauthbrowser.h"
#include "common/failure.h"
#include "mail/oauthhttp.h"
#include "mail/pkce.h"

#include <QTcpSocket>

namespace {

// A request line longer than this is no answer of a sign-in server.
constexpr qint64 RequestLineLimit = 16 * 1024;

QByteArray page(int status, const QString &text)
{
    const QByteArray body = QStringLiteral("<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\">"
                                           "<title>Rumbla</title></head><body><p>%1</p></body></html>")
                                .arg(text)
                                .toUtf8();
    // Any status but 200 is labelled Bad Request, and Content-Length counts the body's UTF-8
    // bytes. The text goes into the page as given, so answerBrowser escapes the failure reason
    // itself.
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Bad Request")
           + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

OAuthBrowserSignIn::OAuthBrowserSignIn(const TAccount &account, const OAuthSettings &settings,
                                       RefreshTokenStore store, UrlOpener opener, QObject *parent)
    : OAuthSignIn(account, settings, std::move(store), parent), FOpener(std::move(opener))
{
    // Single-shot: the limit fires at most once, and read and answerBrowser stop it.
    FLimit.setSingleShot(true);
    connect(&FLimit, &QTimer::timeout, this, [this] {
        step([this] {
            throw Failure(QStringLiteral("The browser did not come back within %1 minutes.")
                              .arg(FSettings.signInLimitMs / 60000.0));
        });
    });
    connect(&FServer, &QTcpServer::newConnection, this, [this] { step([this] { accept(); }); });
    connect(this, &OAuthSignIn::signedIn, this, [this] { answerBrowser(true, QString()); });
    connect(this, &OAuthSignIn::failed, this, [this](const QString &reason) { answerBrowser(false, reason); });
}

void OAuthBrowserSignIn::begin()
{
    RequireSafeOAuthUrl(QUrl(FEndpoints.authUrl));
    RequireSafeOAuthUrl(QUrl(FEndpoints.tokenUrl));
    // With no port given, listen takes a free one chosen by the system, which serverPort then puts
    // into the redirect URI.
    if (!FServer.listen(QHostAddress::LocalHost))
        throw Failure(QStringLiteral("Cannot listen for the browser's answer: %1").arg(FServer.errorString()));
    FRedirect = QStringLiteral("http://127.0.0.1:%1/").arg(FServer.serverPort());
    // The verifier stays in this object for the token request, and only its S256 challenge goes to
    // the browser. The state is compared again when the redirect arrives.
    FVerifier = RandomUrlSafeText(32);
    FState = QString::fromLatin1(RandomUrlSafeText(16));

    QUrl url(FEndpoints.authUrl);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), FAccount.OAuthClientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), FRedirect);
    if (!FEndpoints.scope.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), FEndpoints.scope);
    query.addQueryItem(QStringLiteral("state"), FState);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(PkceChallenge(FVerifier)));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    url.setQuery(query);
    // The limit starts before the browser opens, so a browser that never comes back still ends the
    // sign-in.
    FLimit.start(FSettings.signInLimitMs);
    if (!FOpener(url))
        throw Failure(QStringLiteral("Cannot open the browser."));
}

void OAuthBrowserSignIn::accept()
{
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        // Parented to this object, so sockets still open are deleted with it; each one also
        // deletes itself once disconnected.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { step([this, socket] { read(socket); }); });
    }
}

void OAuthBrowserSignIn::read(QTcpSocket *socket)
{
    // A request line not yet whole waits for more data, but past 16 KiB without a line end the
    // connection is dropped.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > RequestLineLimit)
            socket->abort();
        return;
    }
    // "GET /?code=...&state=... HTTP/1.1"
    const QList<QByteArray> words = socket->readLine().trimmed().split(' ');
    const QUrl target(QString::fromLatin1(words.value(1)));
    // A request line with no target gives an empty path and gets the 404 too; the listener stays
    // open for the next request.
    if (words.value(0) != "GET" || target.path() != QLatin1String("/")) {
        // The browser's own requests, such as its icon.
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // This socket now gets the answer: closing the listener and stopping the limit keeps later
    // requests and the timeout from competing with this redirect.
    FBrowser = socket;
    FServer.close();
    FLimit.stop();
    const QUrlQuery answer(target);
    const QString error = answer.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty())
        throw Failure(QStringLiteral("The sign-in was refused: %1").arg(error));
    // Anyone on this machine may call the loopback address; only our state is ours.
    if (answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != FState)
        throw Failure(QStringLiteral("The answer does not belong to this sign-in (its state differs): refused."));
    const QString code = answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        throw Failure(QStringLiteral("The browser's answer carries no code."));
    QUrlQuery fields;
    fields.addQueryItem(QStringLiteral("code"), code);
    fields.addQueryItem(QStringLiteral("redirect_uri"), FRedirect);
    fields.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(FVerifier));
    requestTokens(QStringLiteral("authorization_code"), fields);
}

void OAuthBrowserSignIn::answerBrowser(bool signedIn, const QString &reason)
{
    // Closing and stopping again covers an end that came before any redirect, such as the time
    // limit firing.
    FServer.close();
    FLimit.stop();
    if (!FBrowser)
        return;
    FBrowser->write(signedIn
                        ? page(200, QStringLiteral("サインインしました。このページを閉じてください。"))
                        : page(400, QStringLiteral("サインインできませんでした。") + reason.toHtmlEscaped()));
    FBrowser->disconnectFromHost();
}
