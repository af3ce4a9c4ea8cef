#pragma once
#include "common/records.h"

#include <QString>

class TMemIniFile;

// The OAuth keys of an AccountNNN section. A section without them is a password account.
void ReadOAuthKeys(const TMemIniFile &ini, const QString &section, TAccount &account);
// Writes them when any differs from its default and removes them otherwise, so that a
// password account's section stays as it always was.
void WriteOAuthKeys(TMemIniFile &ini, const QString &section, const TAccount &account);

// Puts refreshToken (empty: signed out) into the sections of the settings file at iniPath
// that hold account (the same Name, Username and OAuthClientId) and writes the file at
// once. Throws Failure when the file cannot be written or holds no such section.
void StoreRefreshToken(const QString &iniPath, const TAccount &account, const QString &refreshToken);
// The same on the settings file held in memory, which is written at once.
void StoreRefreshToken(TMemIniFile &ini, const TAccount &account, const QString &refreshToken);
