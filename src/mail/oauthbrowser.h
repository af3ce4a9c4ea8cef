#pragma once
#include "mail/oauthsignin.h"

#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <functional>

class QTcpSocket;

// Opens an address in the user's browser; false when it cannot. The program passes
// QDesktopServices::openUrl, tests a function that plays the browser.
using UrlOpener = std::function<bool(const QUrl &)>;

// The browser sign-in: the authorization-code flow with PKCE (S256) and a checked state,
// answered at a loopback address (http://127.0.0.1:<free port>/) that only this machine can
// reach. The browser gets a short page that tells how it ended.
class OAuthBrowserSignIn : public OAuthSignIn
{
    Q_OBJECT

public:
    OAuthBrowserSignIn(const TAccount &account, const OAuthSettings &settings, RefreshTokenStore store,
                       UrlOpener opener, QObject *parent = nullptr);

private:
    void begin() override;
    void accept();
    void read(QTcpSocket *socket);
    void answerBrowser(bool signedIn, const QString &reason);

    UrlOpener FOpener;
    QTcpServer FServer;
    QTimer FLimit;
    QByteArray FVerifier;
    QString FState;
    QString FRedirect;
    QPointer<QTcpSocket> FBrowser;  // the request that carried the code, answered at the end
};
