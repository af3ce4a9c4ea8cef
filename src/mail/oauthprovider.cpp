/*
 * Maps an account's provider name to its sign-in endpoints and SMTP host. The two known names take
 * built-in presets; any other name takes the account's own trimmed fields. ApplyOAuthPreset writes
 * a preset back into the account, so the stored fields match what AccountEndpoints returns for it.
 */
#include "oauthprovider.h"

namespace {

const QString Microsoft = QStringLiteral("microsoft");
const QString Google = QStringLiteral("google");

struct Preset
{
    OAuthEndpoints endpoints;
    QString server;
};

Preset presetOf(const QString &provider, const QString &tenant)
{
    // Callers check IsKnownOAuthProvider first, because every name other than "microsoft" falls
    // through to the other preset.
    if (provider == Microsoft) {
        const QString base = QStringLiteral("https://login.microsoftonline.com/%1/oauth2/v2.0/")
                                 .arg(tenant.isEmpty() ? QStringLiteral("common") : tenant);
        // offline_access asks for a refresh token. OAuthSignIn::finish fails when none comes back.
        return {{base + QLatin1String("authorize"), base + QLatin1String("token"), base + QLatin1String("devicecode"),
                 QStringLiteral("https://outlook.office.com/SMTP.Send offline_access")},
                QStringLiteral("smtp.office365.com")};
    }
    // Google's mail scope has no device sign-in.
    return {{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
             QStringLiteral("https://oauth2.googleapis.com/token"), QString(),
             QStringLiteral("https://mail.google.com/")},
            QStringLiteral("smtp.gmail.com")};
}

} // namespace

bool IsKnownOAuthProvider(const QString &provider)
{
    return provider == Microsoft || provider == Google;
}

OAuthEndpoints AccountEndpoints(const TAccount &account)
{
    if (IsKnownOAuthProvider(account.OAuthProvider))
        return presetOf(account.OAuthProvider, account.OAuthTenant.trimmed()).endpoints;
    return {account.OAuthAuthUrl.trimmed(), account.OAuthTokenUrl.trimmed(), account.OAuthDeviceUrl.trimmed(),
            account.OAuthScope.trimmed()};
}

void ApplyOAuthPreset(TAccount &account)
{
    if (!IsKnownOAuthProvider(account.OAuthProvider))
        return;
    const Preset preset = presetOf(account.OAuthProvider, account.OAuthTenant.trimmed());
    account.OAuthAuthUrl = preset.endpoints.authUrl;
    account.OAuthTokenUrl = preset.endpoints.tokenUrl;
    account.OAuthDeviceUrl = preset.endpoints.deviceUrl;
    account.OAuthScope = preset.endpoints.scope;
    account.Server = preset.server;
    // Port 587 with SSL on and implicit TLS off means STARTTLS on the submission port.
    account.Port = 587;
    account.SSL = true;
    account.UseImplicitTLS = false;
    account.Auth = true;
}
