/*
 * Runs a sign-in for one account of the settings file from a terminal. ChooseSignInAccount turns
 * the user's word into an account index. RunSignIn holds the instance guard, reads the settings,
 * starts the device sign-in and runs the event loop until the sign-in succeeds or fails. The
 * callback given to the sign-in stores the refresh token, and the exit code stays 1 unless
 * signedIn arrives.
 */
#include "signincommand.h"
#include "common/failure.h"
#include "common/globals.h"
#include "common/inifile.h"
#include "mail/oauthdevice.h"
#include "platform/instanceguard.h"
#include "settingsfile/oauthkeys.h"
#include "settingsfile/settingsfile.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

int ChooseSignInAccount(const QList<TAccount> &accounts, const QString &word)
{
    QList<int> named;
    for (int i = 0; i < accounts.size(); ++i) {
        if (accounts[i].Name == word)
            named.append(i);
    }
    // A unique name wins even when the word also looks like an index, so a word "002" that names
    // exactly one account returns that account's position, not 2.
    if (named.size() == 1)
        return named.first();
    // Only exactly three digits count as an index, and it must be below the count: with five
    // accounts "004" gives 4, while "010" and "4" fall through.
    if (QRegularExpression(QStringLiteral("^\\d{3}$")).match(word).hasMatch() && word.toInt() < accounts.size())
        return word.toInt();
    if (named.isEmpty())
        throw Failure(QStringLiteral("No account is named \"%1\".").arg(word));
    // Repeated names are listed as zero-padded positions, such as "001, 003" for positions 1 and
    // 3, which the three-digit rule above accepts back.
    QStringList indexes;
    for (const int i : named)
        indexes.append(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    throw Failure(QStringLiteral("Several accounts are named \"%1\": give the index of one of them (%2).")
                      .arg(word, indexes.join(QStringLiteral(", "))));
}

int RunSignIn(const QString &word)
{
    // Held for the whole sign-in, so that no relay starts and writes the file meanwhile.
    InstanceGuard guard;
    if (!guard.acquire(false)) {
        std::fputs("rumbla: Rumbla is running: stop the relay first, then sign in.\n", stderr);
        return 1;
    }
    int exitCode = 1;
    try {
        const QString path = SettingsPath(QStringLiteral("Rumbla.ini"));
        const TSettings settings = ReadSettings(TMemIniFile(path));
        // ChooseSignInAccount returns only positions inside the list, so value() here always
        // yields a real account.
        const TAccount account = settings.Accounts.value(ChooseSignInAccount(settings.Accounts, word));
        OAuthDeviceSignIn signIn(account, OAuthSettings(), [path, account](const QString &token) {
            StoreRefreshToken(path, account, token);
        });
        QObject::connect(&signIn, &OAuthDeviceSignIn::userCodeReady, [](const QString &url, const QString &code) {
            std::printf("Open %s and enter the code %s\n", qPrintable(url), qPrintable(code));
            std::fflush(stdout);
        });
        // exec() returns only after one of these handlers calls exit(), so exitCode is 0 only when
        // signedIn fired.
        QObject::connect(&signIn, &OAuthSignIn::signedIn, [&exitCode] {
            std::puts("Signed in.");
            exitCode = 0;
            QCoreApplication::exit();
        });
        QObject::connect(&signIn, &OAuthSignIn::failed, [](const QString &reason) {
            std::fprintf(stderr, "rumbla: %s\n", qPrintable(reason));
            QCoreApplication::exit();
        });
        signIn.start();
        QCoreApplication::exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rumbla: %s\n", qPrintable(failureText(e)));
    }
    return exitCode;
}
