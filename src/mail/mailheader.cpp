#include "mailheader.h"
#include "mailcharset.h"

namespace {

constexpr int LineLimit = 78;
constexpr int EncodedWordLimit = 75;

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    // A literal "=?" would be read back as the start of an encoded word.
    return !text.contains(QLatin1String("=?"));
}

bool isAtomText(const QString &text)
{
    static const QString atextPunctuation = QStringLiteral("!#$%&'*+-/=?^_`{|}~ ");
    if (text.isEmpty() || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '))
        || text.contains(QLatin1String("  ")))
        return false;
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !atextPunctuation.contains(c))
            return false;
    }
    return true;
}

QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += '\\';
        out += char(c.unicode());
    }
    return out + '"';
}

} // namespace

QString headerSafe(const QString &text)
{
    QString safe = text;
    for (QChar &c : safe) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return safe;
}

MailHeaderField::MailHeaderField(const QByteArray &name, bool utf8)
    : m_utf8(utf8), m_text(name + ':')
{
}

int MailHeaderField::roomOnLine() const
{
    return LineLimit - int(m_text.size() - m_lineStart);
}

void MailHeaderField::appendToken(const QByteArray &token)
{
    if (token.size() + 1 > roomOnLine() && m_text.size() > m_lineStart) {
        m_text += "\r\n";
        m_lineStart = int(m_text.size());
    }
    m_text += ' ' + token;
}

void MailHeaderField::appendDirect(const QByteArray &bytes)
{
    // Folding white space may stand before the comma of an address list.
    if (bytes.size() > roomOnLine()) {
        m_text += "\r\n";
        m_lineStart = int(m_text.size());
        m_text += ' ';
    }
    m_text += bytes;
}

void MailHeaderField::appendText(const QString &text)
{
    const QString safe = headerSafe(text);
    if (isPlainAscii(safe) && safe.size() + 1 <= roomOnLine())
        m_text += ' ' + safe.toLatin1();
    else
        appendEncodedWords(safe);
}

void MailHeaderField::appendPhrase(const QString &text)
{
    const QString safe = headerSafe(text);
    const QByteArray plain = !isPlainAscii(safe) ? QByteArray() : isAtomText(safe) ? safe.toLatin1() : quoted(safe);
    // A phrase goes out whole on one line; one longer than a line goes out as encoded words.
    if (plain.isEmpty() || plain.size() + 1 > LineLimit)
        appendEncodedWords(safe);
    else
        appendToken(plain);
}

void MailHeaderField::appendEncodedWords(const QString &text)
{
    // Words split the text as the charset carries it, so each stand-in and each joined
    // sound mark sits whole in one word.
    QString rest = mailCharsetText(text, m_utf8);
    while (!rest.isEmpty()) {
        // A word that cannot hold even one character here starts a new line.
        int room = qMin(EncodedWordLimit, roomOnLine() - 1);
        QByteArray word = takeEncodedWord(rest, room);
        if (word.isEmpty()) {
            room = EncodedWordLimit;
            word = takeEncodedWord(rest, room);
        }
        appendToken(word);
    }
}

// The longest encoded word of at most maxLength characters taken from the front of rest;
// words end only between characters and each one decodes on its own.
QByteArray MailHeaderField::takeEncodedWord(QString &rest, int maxLength) const
{
    const QByteArray prefix = "=?" + mailCharsetName(m_utf8) + "?B?";
    QByteArray best;
    qsizetype taken = 0;
    for (qsizetype end = 0; end < rest.size();) {
        end += mailCharacterLength(rest, end);
        const QByteArray word = prefix + encodeMailText(rest.left(end), m_utf8).toBase64() + "?=";
        if (word.size() > maxLength)
            break;
        best = word;
        taken = end;
    }
    rest.remove(0, taken);
    return best;
}

QByteArray MailHeaderField::bytes() const
{
    return m_text + "\r\n";
}
