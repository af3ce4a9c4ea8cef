#pragma once
#include <QByteArray>
#include <QString>

// One header field, folded so that no line passes 78 characters. Texts that are not
// short plain ASCII go out as RFC 2047 'B' encoded words in the mail's charset.
class MailHeaderField
{
public:
    MailHeaderField(const QByteArray &name, bool utf8);

    // An ASCII token (address, date, comma-joined part), folded before it when needed.
    void appendToken(const QByteArray &token);
    // Unstructured text (subject).
    void appendText(const QString &text);
    // A display name: atoms, a quoted string, or encoded words.
    void appendPhrase(const QString &text);
    // Glued to the last token without a blank (the comma between addresses).
    void appendDirect(const QByteArray &bytes);

    // The field with its CR LF.
    QByteArray bytes() const;

private:
    void appendEncodedWords(const QString &text);
    QByteArray takeEncodedWord(QString &rest, int maxLength) const;
    int roomOnLine() const;

    bool m_utf8;
    QByteArray m_text;
    int m_lineStart = 0;
};

// A header text with CR, LF and NUL turned into blanks, so no text can start a new field.
QString headerSafe(const QString &text);
