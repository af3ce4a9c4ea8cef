/*
 * Maps an account's OAuth fields to the keys of its settings-file section through one table of
 * member pointers, so reading and writing visit the same keys in the same order. Fields marked
 * scrambled go through PasswordFromStored when read and StoredPassword when written. Writing
 * either puts every key, empty ones included, or deletes them all when the method is Password and
 * every field is empty. StoreRefreshToken changes only the token key, in each section that matches
 * the account, and then writes the file to disk.
 */
#include "oauthkeys.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "settingsfile/storedpassword.h"

#include <QFileInfo>

namespace {

const QString AuthMethodKey = QStringLiteral("AuthMethod");
const QString RefreshTokenKey = QStringLiteral("OAuthRefreshToken");

// The text keys in file order, with where each lives in the account and whether it is scrambled.
struct TextKey
{
    const char *key;
    // A pointer to a QString member of TAccount, applied as account.*field to read or assign that
    // member.
    QString TAccount::*field;
    bool scrambled;
};

// The refresh token's key is also named by RefreshTokenKey; both spell the same key.
const TextKey TextKeys[] = {
    {"OAuthProvider", &TAccount::OAuthProvider, false},
    {"OAuthClientId", &TAccount::OAuthClientId, false},
    {"OAuthClientSecret", &TAccount::OAuthClientSecret, true},
    {"OAuthTenant", &TAccount::OAuthTenant, false},
    {"OAuthAuthUrl", &TAccount::OAuthAuthUrl, false},
    {"OAuthTokenUrl", &TAccount::OAuthTokenUrl, false},
    {"OAuthDeviceUrl", &TAccount::OAuthDeviceUrl, false},
    {"OAuthScope", &TAccount::OAuthScope, false},
    {"OAuthRefreshToken", &TAccount::OAuthRefreshToken, true},
    {"TokenCommand", &TAccount::TokenCommand, false},
};

} // namespace

void ReadOAuthKeys(const TMemIniFile &ini, const QString &section, TAccount &account)
{
    const int method = ini.ReadInteger(section, AuthMethodKey, int(TAuthMethod::Password));
    // A missing key reads as Password, and any unknown number falls back to Password as well, so
    // only the three known methods reach the account.
    account.AuthMethod = method == int(TAuthMethod::Browser)   ? TAuthMethod::Browser
                         : method == int(TAuthMethod::Command) ? TAuthMethod::Command
                                                               : TAuthMethod::Password;
    for (const TextKey &k : TextKeys) {
        const QString value = ini.ReadString(section, QLatin1String(k.key), QString());
        // A missing key reads as empty text before the scrambled fields go through
        // PasswordFromStored.
        account.*k.field = k.scrambled ? PasswordFromStored(value) : value;
    }
}

void WriteOAuthKeys(TMemIniFile &ini, const QString &section, const TAccount &account)
{
    // A method other than Password, or any non-empty field, means the section holds OAuth data.
    bool any = account.AuthMethod != TAuthMethod::Password;
    for (const TextKey &k : TextKeys)
        any = any || !(account.*k.field).isEmpty();
    if (!any) {
        // Keys left from an earlier OAuth setup are removed too, so a password account's section
        // ends up with none.
        ini.DeleteKey(section, AuthMethodKey);
        for (const TextKey &k : TextKeys)
            ini.DeleteKey(section, QLatin1String(k.key));
        return;
    }
    ini.WriteInteger(section, AuthMethodKey, int(account.AuthMethod));
    for (const TextKey &k : TextKeys) {
        const QString &value = account.*k.field;
        // Empty fields are written as well, so once any key is kept, all of them are present.
        ini.WriteString(section, QLatin1String(k.key), k.scrambled ? StoredPassword(value) : value);
    }
}

void StoreRefreshToken(const QString &iniPath, const TAccount &account, const QString &refreshToken)
{
    // A missing file would be written with this one key only.
    if (!QFileInfo::exists(iniPath))
        throw Failure(QStringLiteral("The settings file \"%1\" is gone.").arg(iniPath));
    // The whole file is read into memory; the overload writes it back.
    TMemIniFile ini(iniPath);
    StoreRefreshToken(ini, account, refreshToken);
}

void StoreRefreshToken(TMemIniFile &ini, const TAccount &account, const QString &refreshToken)
{
    bool found = false;
    for (const QString &section : ini.Sections()) {
        // The prefix is matched case-insensitively, so "account1" and "ACCOUNT2" both count.
        if (!section.startsWith(QLatin1String("Account"), Qt::CaseInsensitive))
            continue;
        const auto text = [&](const char *key) { return ini.ReadString(section, QLatin1String(key), QString()); };
        // The three texts are compared raw, which works because none of them is scrambled in the
        // table.
        if (text("Name") != account.Name || text("Username") != account.Username
            || text("OAuthClientId") != account.OAuthClientId)
            continue;
        // Every matching section gets the token; the loop does not stop at the first match.
        ini.WriteString(section, RefreshTokenKey, StoredPassword(refreshToken));
        found = true;
    }
    // Throws before UpdateFile, so when nothing matches, the file on disk is left as it was.
    if (!found)
        throw Failure(QStringLiteral("The settings file holds no account \"%1\" any more.").arg(account.Name));
    ini.UpdateFile();
}
