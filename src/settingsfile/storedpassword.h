#pragma once
#include <QString>

// The form of a password in the settings file: its CP932 bytes scrambled with Encrypt.
// An empty password is stored empty.
QString StoredPassword(const QString &password);
QString PasswordFromStored(const QString &stored);
