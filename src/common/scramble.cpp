/*
 * Scrambles stored secrets with a byte cipher whose 16-bit key moves on after every byte, then
 * writes the result as Base64; Decrypt takes the same steps backwards. The key is read again on
 * each call, from the environment when the variable is set there, so Encrypt and Decrypt agree
 * only while that variable stays the same. The Base64 coder is written out here and asks little of
 * its input.
 */
#include "scramble.h"
#include "common/guarded.h"

#include <QList>

namespace {

struct ScrambleKey
{
    quint16 k0;
    quint16 m;
    quint16 a;
};

constexpr ScrambleKey builtInKey{14973, 49843, 7977};

// A 16-bit number written in decimal or with a "0x" prefix in hexadecimal.
bool parseKeyPart(const QByteArray &text, quint16 &out)
{
    bool ok = false;
    const bool hex = text.startsWith("0x") || text.startsWith("0X");
    // toUInt fails on empty text or any stray character, so "0x" alone or "12a" is refused; values
    // over 65535 are refused rather than cut to 16 bits.
    const uint value = hex ? text.mid(2).toUInt(&ok, 16) : text.toUInt(&ok, 10);
    if (!ok || value > 0xFFFF)
        return false;
    out = static_cast<quint16>(value);
    return true;
}

// Logging must not turn a scrambling call into one that raises.
// The built-in key, or the one in RUMBLA_SCRAMBLE_KEY ("K0 M A"). A malformed
// value falls back to the built-in key and is reported once per process.
ScrambleKey currentKey(const QString &where)
{
    const QByteArray env = qgetenv("RUMBLA_SCRAMBLE_KEY");
    if (env.isEmpty())
        return builtInKey;
    // simplified folds runs of spaces, tabs and line ends into one space, so "1  2\t3" splits into
    // three parts.
    const QList<QByteArray> parts = env.simplified().split(' ');
    ScrambleKey key{};
    if (parts.size() == 3 && parseKeyPart(parts[0], key.k0) && parseKeyPart(parts[1], key.m)
        && parseKeyPart(parts[2], key.a))
        return key;
    // A function-local static: only the first malformed value in the process is logged, even if
    // the variable later changes.
    static bool reported = false;
    if (!reported) {
        reported = true;
        LogFailure(where, QStringLiteral("RUMBLA_SCRAMBLE_KEY \"%1\" is not three 16-bit numbers; "
                                         "the built-in key is used")
                              .arg(QString::fromLocal8Bit(env)));
    }
    return builtInKey;
}

enum class Direction { Scramble, Unscramble };

// The running-key byte cipher; the key always advances with the cipher byte.
QByteArray runCipher(const QByteArray &in, const ScrambleKey &key, Direction direction)
{
    QByteArray out(in.size(), Qt::Uninitialized);
    quint16 k = key.k0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Each byte is XORed with the high byte of the running key, e.g. k = 0x1234 gives 0x12.
        // The key then moves on from the cipher byte, which is the output when scrambling and the
        // input when unscrambling, so both directions walk the same key sequence.
        const quint8 x = static_cast<quint8>(in[i]) ^ static_cast<quint8>(k >> 8);
        out[i] = static_cast<char>(x);
        const quint8 cipher = direction == Direction::Scramble ? x : static_cast<quint8>(in[i]);
        // The arithmetic is unsigned and the cast keeps the low 16 bits, so the key wraps modulo
        // 65536.
        k = static_cast<quint16>((quint32(cipher) + k) * key.m + key.a);
    }
    return out;
}

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of a Base64 character; anything outside the alphabet counts as 0.
quint32 sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // So '=' padding and stray characters give zero bits; Base64Decode leaves out padded bytes by
    // looking at '=' itself.
    return 0;
}

} // namespace

QByteArray Base64Encode(const QByteArray &bytes)
{
    QByteArray out;
    // Four characters per started group of three bytes: 5 bytes take 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = qMin<qsizetype>(3, bytes.size() - i);
        quint32 group = quint32(quint8(bytes[i])) << 16;
        if (n > 1)
            group |= quint32(quint8(bytes[i + 1])) << 8;
        if (n > 2)
            group |= quint8(bytes[i + 2]);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        // A last group of one byte ends in "==", of two bytes in one "="; e.g. "M" gives "TQ==".
        out += n > 1 ? alphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? alphabet[group & 63] : '=';
    }
    return out;
}

QByteArray Base64Decode(const QByteArray &text)
{
    // A trailing group of fewer than four characters is ignored, and no character is checked.
    const qsizetype groups = text.size() / 4;
    QByteArray out;
    out.reserve(groups * 3);
    for (qsizetype g = 0; g < groups; ++g) {
        const char *c = text.constData() + g * 4;
        const quint32 group =
            sextet(c[0]) << 18 | sextet(c[1]) << 12 | sextet(c[2]) << 6 | sextet(c[3]);
        out += char(group >> 16);
        // A '=' third character means the group carried one byte; a '=' fourth character, two.
        if (c[2] != '=')
            out += char(group >> 8);
        if (c[2] != '=' && c[3] != '=')
            out += char(group);
    }
    return out;
}

QByteArray Encrypt(const QByteArray &plain)
{
    // Empty in, empty out: nothing is scrambled or encoded.
    if (plain.isEmpty())
        return plain;
    return Base64Encode(runCipher(plain, currentKey(QStringLiteral("Encrypt")), Direction::Scramble));
}

QByteArray Decrypt(const QByteArray &scrambled)
{
    const QByteArray cipher = Base64Decode(scrambled);
    // Empty text, or text under four characters, decodes to nothing and is handed back as it came.
    if (cipher.isEmpty())
        return scrambled;
    return runCipher(cipher, currentKey(QStringLiteral("Decrypt")), Direction::Unscramble);
}
