#pragma once
#include "common/records.h"

#include <QString>

// Where an account's OAuth sign-in goes.
struct OAuthEndpoints
{
    QString authUrl;
    QString tokenUrl;
    QString deviceUrl;  // empty: the provider has no device sign-in
    QString scope;
};

// The endpoints of a known provider ("microsoft" with its tenant, empty for common; "google");
// for "custom" and any other name the account's own OAuthAuthUrl, OAuthTokenUrl,
// OAuthDeviceUrl and OAuthScope.
OAuthEndpoints AccountEndpoints(const TAccount &account);

// Fills the account from its provider's preset: the endpoints, the SMTP host, port 587 and
// STARTTLS. A custom account is left as it is, every field its own.
void ApplyOAuthPreset(TAccount &account);

bool IsKnownOAuthProvider(const QString &provider);
