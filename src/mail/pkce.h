#pragma once
#include <QByteArray>

// Proof Key for Code Exchange (RFC 7636) and the state of a sign-in.

// URL-safe Base64 without padding of `bytes` bytes from the system's secure random source.
QByteArray RandomUrlSafeText(int bytes);
// The S256 challenge of a verifier: URL-safe Base64 of its SHA-256, without padding.
QByteArray PkceChallenge(const QByteArray &verifier);
