#pragma once
#include "common/records.h"
#include "mail/oauthprovider.h"
#include "mail/oauthsettings.h"
#include "mail/oauthtokens.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

struct OAuthReply;

// One sign-in of an account (in a browser or on another device), widget-free. It ends with
// signedIn, once the new refresh token is kept through store, or with failed and the reason
// to show; once, always from the event loop.
class OAuthSignIn : public QObject
{
    Q_OBJECT

public:
    OAuthSignIn(const TAccount &account, const OAuthSettings &settings, RefreshTokenStore store,
                QObject *parent = nullptr);

    void start();

signals:
    void signedIn();
    void failed(const QString &reason);

protected:
    virtual void begin() = 0;
    // Posts form to url; handle runs as a step of the sign-in.
    void post(const QString &url, const QUrlQuery &form, std::function<void(const OAuthReply &)> handle);
    // Posts form to the token endpoint with the client's ID and secret, and ends the sign-in
    // with its answer, unless unfinished (authorization_pending, slow_down) returns true.
    void requestTokens(const QString &grantType, const QUrlQuery &fields,
                       std::function<bool(const OAuthReply &)> unfinished = {});
    // Runs part of the sign-in; a failure ends it.
    void step(const std::function<void()> &part) noexcept;
    void fail(const QString &reason);

    TAccount FAccount;
    OAuthEndpoints FEndpoints;
    OAuthSettings FSettings;

private:
    void finish(const OAuthReply &reply);

    RefreshTokenStore FStore;
    QNetworkAccessManager FNetwork;
    bool FEnded = false;
};
