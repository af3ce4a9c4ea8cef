#pragma once
#include "mail/oauthsignin.h"

#include <QDeadlineTimer>
#include <QTimer>

// The device sign-in (RFC 8628): the user opens the verification address on any device and
// types the code; meanwhile the token endpoint is asked at the interval the server gives.
class OAuthDeviceSignIn : public OAuthSignIn
{
    Q_OBJECT

public:
    OAuthDeviceSignIn(const TAccount &account, const OAuthSettings &settings, RefreshTokenStore store,
                      QObject *parent = nullptr);

signals:
    // Where the user signs in, and the code to type there.
    void userCodeReady(const QString &verificationUrl, const QString &userCode);

private:
    void begin() override;
    void codeGiven(const OAuthReply &reply);
    void poll();
    bool pending(const OAuthReply &reply);

    QTimer FPoll;
    QString FDeviceCode;
    int FIntervalSeconds = 5;
    QDeadlineTimer FCodeValid;
};
