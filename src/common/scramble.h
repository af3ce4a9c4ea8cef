#pragma once
#include <QByteArray>

// Stored-password scrambling: a running-key byte cipher followed by Base64.
// The key (K0, M, A) is built in and can be replaced by RUMBLA_SCRAMBLE_KEY="K0 M A".
QByteArray Encrypt(const QByteArray &plain);
QByteArray Decrypt(const QByteArray &scrambled);
QByteArray Base64Encode(const QByteArray &bytes);
QByteArray Base64Decode(const QByteArray &text);  // forgiving: whole groups of four only
