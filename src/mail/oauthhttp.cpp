/*
 * Carries the HTTP side of OAuth. It checks that an endpoint is https or loopback http, posts
 * URL-encoded forms under a total time limit with redirects not followed, and turns each answer
 * into an OAuthReply holding the JSON object, the server's error code and a failure text. Every
 * callback runs from the event loop inside Guarded under the OAuthToken label, even the refusal of
 * a bad URL. TokenForm and ReadTokenGrant build the token endpoint's form and read its grant on
 * either side of that post.
 */
#include "oauthhttp.h"
#include "common/failure.h"
#include "common/guarded.h"
#include "common/loglabels.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

// Form encoding by hand: QUrlQuery leaves "+" as it is, which a form reads as a blank.
QByteArray formBody(const QUrlQuery &form)
{
    QByteArray body;
    // Items are taken fully decoded and then encoded by toPercentEncoding, which turns "+" into
    // %2B and a blank into %20: "a+b c" becomes a%2Bb%20c.
    for (const auto &[key, value] : form.queryItems(QUrl::FullyDecoded)) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

OAuthReply readReply(QNetworkReply &reply, bool timedOut, int limitMs, const QString &host)
{
    OAuthReply r;
    // An aborted reply's status and body are not read. The limit is shown in seconds: 15000 ms
    // reads 15 s.
    if (timedOut) {
        r.failure = QStringLiteral("The sign-in server %1 did not answer within %2 s.").arg(host).arg(limitMs / 1000.0);
        return r;
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is not a JSON object gives an empty object, and so no error code.
    r.json = QJsonDocument::fromJson(reply.readAll()).object();
    r.error = r.json.value(QLatin1String("error")).toString();
    // The server's error code takes precedence over the HTTP status because it travels with a 400
    // or 401. That is how invalid_grant reaches the caller as reply.error.
    if (!r.error.isEmpty()) {
        const QString description = r.json.value(QLatin1String("error_description")).toString();
        const QString detail = description.isEmpty() ? QString() : QStringLiteral(": ") + description;
        r.failure = QStringLiteral("The sign-in server %1 answered %2%3").arg(host, r.error, detail);
    } else if (status != 200 || reply.error() != QNetworkReply::NoError) {
        // Status 0 means no HTTP answer came, so the network's error text is shown. A redirect is
        // not followed and therefore lands here as its HTTP status.
        r.failure = status ? QStringLiteral("The sign-in server %1 answered HTTP %2.").arg(host).arg(status)
                           : QStringLiteral("Cannot reach the sign-in server %1: %2").arg(host, reply.errorString());
    }
    return r;
}

} // namespace

void RequireSafeOAuthUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A host is required as well as the scheme, so "https:" with no host is refused.
    if (url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()))))
        return;
    throw Failure(QStringLiteral("The sign-in address \"%1\" is not https://: refused.")
                      .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
}

void PostOAuthForm(QNetworkAccessManager &network, const QUrl &url, const QUrlQuery &form, int limitMs,
                   QObject *context, std::function<void(const OAuthReply &)> done)
{
    try {
        RequireSafeOAuthUrl(url);
    } catch (const Failure &e) {
        OAuthReply refused;
        refused.failure = failureText(e);
        // The refusal comes from the event loop like a real reply, so done never runs before
        // PostOAuthForm returns.
        QTimer::singleShot(0, context, [done, refused] { Guarded(LogLabel::OAuthToken, [&] { done(refused); }); });
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // A redirect would carry the form, secrets and all, elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.post(request, formBody(form));
    // setTransferTimeout only limits a pause; this limits the whole request.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply] {
        // The flag is read in the finished handler. Without it, the abort would read as a network
        // failure instead of a timeout.
        reply->setProperty("timedOut", true);
        reply->abort();
    });
    limit->start(limitMs);
    const QString host = url.host();
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done, limitMs, host] {
        // deleteLater keeps the reply alive for readReply below. Because context is the receiver,
        // done is not called once context has been destroyed.
        reply->deleteLater();
        Guarded(LogLabel::OAuthToken,
                [&] { done(readReply(*reply, reply->property("timedOut").toBool(), limitMs, host)); });
    });
}

std::optional<TokenGrant> ReadTokenGrant(const QJsonObject &json)
{
    TokenGrant grant;
    grant.accessToken = json.value(QLatin1String("access_token")).toString();
    if (grant.accessToken.isEmpty())
        return std::nullopt;
    grant.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    // Some servers send the number as a string.
    const QJsonValue expires = json.value(QLatin1String("expires_in"));
    grant.expiresIn = expires.isString() ? expires.toString().toLongLong() : qint64(expires.toDouble());
    return grant;
}

QUrlQuery TokenForm(const QString &grantType, const QString &clientId, const QString &clientSecret)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), grantType);
    form.addQueryItem(QStringLiteral("client_id"), clientId);
    if (!clientSecret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), clientSecret);
    return form;
}
