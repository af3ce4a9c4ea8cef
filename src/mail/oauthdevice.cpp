/*
 * Runs the device sign-in. begin posts the client ID and scope to the device authorization
 * address. codeGiven keeps the device code, announces the user code through userCodeReady and arms
 * a single-shot poll timer. Each timeout runs poll as a step, which asks the token endpoint with
 * the device grant. pending keeps the sign-in going on authorization_pending or slow_down by
 * arming the timer again, ends it on expiry or refusal, and leaves every other answer to the base
 * class to finish. All seconds are scaled by pollUnitMs.
 */
#include "oauthdevice.h"
#include "common/failure.h"
#include "mail/oauthhttp.h"

namespace {

const QString DeviceGrant = QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");
// What a server asks when it gives none (RFC 8628, 3.2 and 3.5).
constexpr int DefaultIntervalSeconds = 5;
// Added to the interval on each slow_down and kept for the rest of the sign-in: from 5 s the polls
// go to 10 s, then 15 s.
constexpr int SlowDownSeconds = 5;
// Lifetime of the device code when the answer has no expires_in: 900 times pollUnitMs, fifteen
// minutes with the default 1000 ms.
constexpr int DefaultCodeSeconds = 900;

const QString Expired = QStringLiteral("The code expired before the sign-in was finished: start the sign-in again.");

} // namespace

OAuthDeviceSignIn::OAuthDeviceSignIn(const TAccount &account, const OAuthSettings &settings, RefreshTokenStore store,
                                     QObject *parent)
    : OAuthSignIn(account, settings, std::move(store), parent)
{
    FPoll.setSingleShot(true);
    // A coarse timer may fire early, and an early poll is answered with slow_down.
    FPoll.setTimerType(Qt::PreciseTimer);
    // The poll runs through step, so an expired code's throw ends the sign-in with failed, and a
    // timeout after the end does nothing.
    connect(&FPoll, &QTimer::timeout, this, [this] { step([this] { poll(); }); });
}

void OAuthDeviceSignIn::begin()
{
    // This throw is caught by the step that start wraps around begin and becomes the failed
    // signal.
    if (FEndpoints.deviceUrl.isEmpty()) {
        throw Failure(FAccount.OAuthProvider == QLatin1String("google")
                          ? QStringLiteral("Google's mail scope does not allow the device sign-in: use the browser "
                                           "sign-in or a token command.")
                          : QStringLiteral("The account has no device authorization address (OAuthDeviceUrl)."));
    }
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("client_id"), FAccount.OAuthClientId);
    if (!FEndpoints.scope.isEmpty())
        form.addQueryItem(QStringLiteral("scope"), FEndpoints.scope);
    post(FEndpoints.deviceUrl, form, [this](const OAuthReply &reply) { codeGiven(reply); });
}

void OAuthDeviceSignIn::codeGiven(const OAuthReply &reply)
{
    if (!reply.ok())
        throw Failure(reply.failure);
    const auto text = [&](const char *key) { return reply.json.value(QLatin1String(key)).toString(); };
    FDeviceCode = text("device_code");
    const QString userCode = text("user_code");
    // Some servers spell it verification_url.
    const QString address = text("verification_uri").isEmpty() ? text("verification_url") : text("verification_uri");
    if (FDeviceCode.isEmpty() || userCode.isEmpty() || address.isEmpty())
        throw Failure(QStringLiteral("The device authorization answer lacks the code or the address."));
    // toInt falls back to the default both when interval is missing and when it is not a number.
    FIntervalSeconds = reply.json.value(QLatin1String("interval")).toInt(DefaultIntervalSeconds);
    const int codeSeconds = reply.json.value(QLatin1String("expires_in")).toInt(DefaultCodeSeconds);
    // The deadline uses the polling unit, so a shorter pollUnitMs shortens the code's life too:
    // 900 s at 1000 ms gives 900000 ms.
    FCodeValid = QDeadlineTimer(qint64(codeSeconds) * FSettings.pollUnitMs);
    emit userCodeReady(address, userCode);
    FPoll.start(FIntervalSeconds * FSettings.pollUnitMs);
}

void OAuthDeviceSignIn::poll()
{
    if (FCodeValid.hasExpired())
        throw Failure(Expired);
    QUrlQuery fields;
    fields.addQueryItem(QStringLiteral("device_code"), FDeviceCode);
    // pending sees every answer first; when it returns false, the base class ends the sign-in with
    // that answer.
    requestTokens(DeviceGrant, fields, [this](const OAuthReply &reply) { return pending(reply); });
}

bool OAuthDeviceSignIn::pending(const OAuthReply &reply)
{
    if (reply.error == QLatin1String("expired_token"))
        throw Failure(Expired);
    if (reply.error == QLatin1String("access_denied"))
        throw Failure(QStringLiteral("The sign-in was refused on the sign-in page."));
    // Only slow_down and authorization_pending keep polling. Any other error, and a success whose
    // error is empty, returns false so that the answer ends the sign-in.
    if (reply.error == QLatin1String("slow_down"))
        FIntervalSeconds += SlowDownSeconds;
    else if (reply.error != QLatin1String("authorization_pending"))
        return false;
    FPoll.start(FIntervalSeconds * FSettings.pollUnitMs);
    return true;
}
