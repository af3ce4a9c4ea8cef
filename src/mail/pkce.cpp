/*
 * Makes the random text of a sign-in and its S256 challenge, both URL-safe Base64 without padding,
 * so they fit in a URL as they are.
 */
#include "pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

constexpr auto UrlSafe = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

QByteArray RandomUrlSafeText(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    // system() reads the operating system's cryptographic source.
    QRandomGenerator::system()->generate(random.begin(), random.end());
    // Base64 makes the text longer: 32 bytes give 43 characters.
    return random.toBase64(UrlSafe);
}

QByteArray PkceChallenge(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(UrlSafe);
}
