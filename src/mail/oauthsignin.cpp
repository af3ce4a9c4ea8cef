/*
 * Runs the shared course of a sign-in. start defers begin to the event loop. Every later part,
 * from begin to each server answer, runs inside step, which ignores it once the sign-in has ended
 * and turns any exception into failed. requestTokens posts to the token endpoint and hands the
 * answer to finish unless the subclass's unfinished claims it. finish keeps the refresh token and
 * emits signedIn. FEnded lets the sign-in end only once.
 */
#include "oauthsignin.h"
#include "common/guarded.h"
#include "common/loglabels.h"
#include "mail/oauthhttp.h"

#include <QTimer>

OAuthSignIn::OAuthSignIn(const TAccount &account, const OAuthSettings &settings, RefreshTokenStore store,
                         QObject *parent)
    : QObject(parent),
      FAccount(account),
      FEndpoints(AccountEndpoints(account)),
      FSettings(settings),
      FStore(std::move(store))
{
}

void OAuthSignIn::start()
{
    // Deferring means signedIn and failed are never emitted inside start itself.
    QTimer::singleShot(0, this, [this] { step([this] { begin(); }); });
}

void OAuthSignIn::post(const QString &url, const QUrlQuery &form, std::function<void(const OAuthReply &)> handle)
{
    PostOAuthForm(FNetwork, QUrl(url), form, FSettings.requestLimitMs, this,
                  [this, handle](const OAuthReply &reply) { step([&] { handle(reply); }); });
}

void OAuthSignIn::requestTokens(const QString &grantType, const QUrlQuery &fields,
                                std::function<bool(const OAuthReply &)> unfinished)
{
    QUrlQuery form = TokenForm(grantType, FAccount.OAuthClientId, FAccount.OAuthClientSecret);
    for (const auto &[key, value] : fields.queryItems(QUrl::FullyDecoded))
        form.addQueryItem(key, value);
    post(FEndpoints.tokenUrl, form, [this, unfinished](const OAuthReply &reply) {
        // Without unfinished, the first answer ends the sign-in.
        if (!unfinished || !unfinished(reply))
            finish(reply);
    });
}

void OAuthSignIn::step(const std::function<void()> &part) noexcept
{
    if (FEnded)
        return;
    try {
        part();
    } catch (const std::exception &e) {
        fail(failureText(e));
    } catch (...) {
        fail(QStringLiteral("unknown failure"));
    }
}

void OAuthSignIn::finish(const OAuthReply &reply)
{
    if (!reply.ok()) {
        fail(reply.failure);
        return;
    }
    const std::optional<TokenGrant> grant = ReadTokenGrant(reply.json);
    if (!grant || grant->refreshToken.isEmpty()) {
        fail(QStringLiteral("The sign-in server gave no refresh token; the scope may lack offline_access."));
        return;
    }
    // Kept first: a sign-in that cannot be kept is no sign-in.
    FStore(grant->refreshToken);
    FEnded = true;
    Guarded(LogLabel::OAuthToken, [this] { emit signedIn(); });
}

void OAuthSignIn::fail(const QString &reason)
{
    if (FEnded)
        return;
    FEnded = true;
    Guarded(LogLabel::OAuthToken, [&] { emit failed(reason); });
}
