#pragma once
#include "common/records.h"

#include <QList>
#include <QString>
#include <optional>

// rumbla --sign-in ACCOUNT: the device sign-in of one account from a terminal.

// The index of the account named by word: its Name, or its three-digit index ("007") when
// names repeat. Throws Failure saying why when there is no one such account.
int ChooseSignInAccount(const QList<TAccount> &accounts, const QString &word);

// Runs the device sign-in of the account named by word in the settings file: prints where to
// sign in and the code, and keeps the new refresh token in the file. Refuses while the relay
// runs, since the relay writes the same file. Needs a QCoreApplication; returns the exit code.
int RunSignIn(const QString &word);
