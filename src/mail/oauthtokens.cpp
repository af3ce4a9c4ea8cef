/*
 * Hands out access tokens for sending mail. A token-command account runs its command for every
 * request. Otherwise, a cached token is handed out while its deadline lasts. Requests that find
 * none are queued: the first one posts a refresh_token grant, and all of them are answered
 * together when it returns. A refresh token that changes, or dies with invalid_grant, goes through
 * storeRefreshToken to the store. Each failure says whether it is permanent and at which stage it
 * arose.
 */
#include "oauthtokens.h"
#include "common/guarded.h"
#include "common/loglabels.h"
#include "mail/oauthhttp.h"
#include "mail/oauthprovider.h"
#include "mail/tokencommand.h"

#include <QTimer>
#include <QUrlQuery>

namespace {

// An access token is given up this long before it expires, so that it does not run out
// during the session.
constexpr qint64 ExpiryMarginSeconds = 60;

const QString SignInAgain = QStringLiteral("サインインし直してください");

// An answer with an empty token and the given failure.
AccessToken failure(const QString &text, MailFailure::Kind kind, MailFailure::Stage stage)
{
    AccessToken answer;
    answer.failure.text = text;
    answer.failure.kind = kind;
    answer.failure.stage = stage;
    return answer;
}

} // namespace

OAuthTokenSource::OAuthTokenSource(const TAccount &account, const QString &settingsPath, const OAuthSettings &settings,
                                   RefreshTokenStore store, QObject *parent)
    : QObject(parent),
      FAccount(account),
      FSettingsPath(settingsPath),
      FSettings(settings),
      FStore(std::move(store)),
      FRefreshToken(account.OAuthRefreshToken),
      FAccessValid(QDeadlineTimer(0))
{
}

void OAuthTokenSource::requestToken(Done done)
{
    // Command accounts skip both the cache and the queue.
    if (FAccount.AuthMethod == TAuthMethod::Command) {
        runCommand(std::move(done));
        return;
    }
    if (!FAccessToken.isEmpty() && !FAccessValid.hasExpired()) {
        // The token is captured by value, so a later forgetAccessToken or refresh leaves this
        // answer unchanged.
        QTimer::singleShot(0, this, [done, token = FAccessToken] {
            Guarded(LogLabel::OAuthToken, [&] { done({token, {}}); });
        });
        return;
    }
    FWaiting.push_back(std::move(done));
    // Only the first waiter starts a refresh. Three requests at once make one post and get one
    // shared answer.
    if (FWaiting.size() == 1)
        refresh();
}

void OAuthTokenSource::forgetAccessToken()
{
    // Only the token is cleared, but requestToken checks it before the deadline, so the next
    // request refreshes.
    FAccessToken.clear();
}

void OAuthTokenSource::refresh()
{
    if (FRefreshToken.isEmpty()) {
        const AccessToken signedOut = failure(
            QStringLiteral("Account \"%1\" is not signed in. %2").arg(FAccount.Name, SignInAgain),
            MailFailure::Kind::Permanent, MailFailure::Stage::Login);
        // Answered later, so done never runs inside requestToken, just as with a network answer.
        answerAllLater(signedOut);
        return;
    }
    const OAuthEndpoints endpoints = AccountEndpoints(FAccount);
    try {
        RequireSafeOAuthUrl(QUrl(endpoints.tokenUrl));
    } catch (const Failure &e) {
        // Settings to change, not a passing trouble.
        const AccessToken refused =
            failure(QStringLiteral("Account \"%1\": %2").arg(FAccount.Name, failureText(e)),
                    MailFailure::Kind::Permanent, MailFailure::Stage::Connect);
        answerAllLater(refused);
        return;
    }
    QUrlQuery form = TokenForm(QStringLiteral("refresh_token"), FAccount.OAuthClientId, FAccount.OAuthClientSecret);
    form.addQueryItem(QStringLiteral("refresh_token"), FRefreshToken);
    if (!endpoints.scope.isEmpty())
        form.addQueryItem(QStringLiteral("scope"), endpoints.scope);
    PostOAuthForm(FNetwork, QUrl(endpoints.tokenUrl), form, FSettings.requestLimitMs, this,
                  [this](const OAuthReply &reply) { refreshed(reply); });
}

void OAuthTokenSource::refreshed(const OAuthReply &reply)
{
    // invalid_grant means the refresh token itself is no longer valid. It is cleared in memory and
    // in the store, so later requests fail at once as not signed in instead of posting again.
    if (reply.error == QLatin1String("invalid_grant")) {
        const QString text =
            QStringLiteral("The sign-in of account \"%1\" is no longer valid. %2").arg(FAccount.Name, SignInAgain);
        LogFailure(LogLabel::OAuthToken, text);
        storeRefreshToken(QString());
        answerAll(failure(text, MailFailure::Kind::Permanent, MailFailure::Stage::Login));
        return;
    }
    const std::optional<TokenGrant> grant = reply.ok() ? ReadTokenGrant(reply.json) : std::nullopt;
    if (!grant) {
        const QString why = reply.ok() ? QStringLiteral("The token endpoint gave no access token.") : reply.failure;
        answerAll(failure(QStringLiteral("Cannot get an access token for account \"%1\". %2").arg(FAccount.Name, why),
                          MailFailure::Kind::Transient, MailFailure::Stage::Connect));
        return;
    }
    FAccessToken = grant->accessToken;
    // The deadline falls 60 s before the real expiry and never below 0. expires_in 3600 keeps the
    // token for 3540 s; 30, or a missing 0, gives an expired deadline, so the token serves only
    // the requests waiting now.
    FAccessValid = QDeadlineTimer(qMax<qint64>(0, grant->expiresIn - ExpiryMarginSeconds) * 1000);
    // An empty refresh token means the old one stays valid, and an equal one needs no store.
    if (!grant->refreshToken.isEmpty() && grant->refreshToken != FRefreshToken)
        storeRefreshToken(grant->refreshToken);
    answerAll({FAccessToken, {}});
}

void OAuthTokenSource::runCommand(Done done)
{
    new TokenCommandRun(FAccount.TokenCommand, FSettingsPath, FSettings.commandLimitMs,
                        [this, done](const CommandToken &result) {
                            if (!result.token.isEmpty()) {
                                done({result.token, {}});
                                return;
                            }
                            const QString why = QStringLiteral("Account \"%1\": %2").arg(FAccount.Name, result.failure);
                            // The command's error output goes only to the log, simplified to one
                            // line; the answer carries just the failure text.
                            LogFailure(LogLabel::OAuthToken,
                                       result.errorText.isEmpty()
                                           ? why
                                           : why + QLatin1Char(' ') + QString::fromUtf8(result.errorText).simplified());
                            done(failure(why,
                                         result.permanent ? MailFailure::Kind::Permanent : MailFailure::Kind::Transient,
                                         MailFailure::Stage::Login));
                        },
                        this);
}

// The new token is used at once even when it cannot be stored; the error line says so.
void OAuthTokenSource::storeRefreshToken(const QString &token)
{
    // Memory is updated before the store is tried, so a store that fails still leaves the new
    // token in use.
    FRefreshToken = token;
    Guarded(LogLabel::OAuthToken, [&] { FStore(token); });
}

void OAuthTokenSource::answerAll(const AccessToken &answer)
{
    std::vector<Done> waiting;
    // Swapping first lets a callback call requestToken again. That call queues into an empty list
    // and starts a fresh refresh, instead of being caught up in this loop.
    waiting.swap(FWaiting);
    for (const Done &done : waiting)
        Guarded(LogLabel::OAuthToken, [&] { done(answer); });
}

void OAuthTokenSource::answerAllLater(const AccessToken &answer)
{
    // With this as the timer's context, the answer is dropped if the source is destroyed first.
    QTimer::singleShot(0, this, [this, answer] { Guarded(LogLabel::OAuthToken, [&] { answerAll(answer); }); });
}
