/*
 * Assembles an outgoing plain-text mail. buildMailMessage writes From, Reply-To, To and Subject
 * through MailHeaderField, which folds and encodes them in the account's charset, then the fixed
 * header lines. The body follows: encodedBody turns it into CR LF lines, and base64Lines wraps
 * those when 8bit is not allowed. newMessageId makes a Message-ID in the bracketed form
 * MailMessageInput holds. checkMailAddresses refuses addresses that could break the header or SMTP
 * lines.
 */
#include "mailmessage.h"
#include "mailcharset.h"
#include "mailheader.h"
#include "senderaddress.h"

#include "common/failure.h"

#include <QHostInfo>
#include <QUuid>

namespace {

constexpr int Base64LineLength = 76;

QStringList bodyLines(const QString &body)
{
    QString text = body;
    // "a\r\nb\r\n" becomes "a\nb\n" and splits into "a", "b" and "", and the last empty item is
    // dropped. An empty body stays one empty line, which goes out as a lone CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A closing line break ends the last line; it does not open another one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray encodedBody(const QString &body, bool utf8)
{
    QByteArray bytes;
    // Each line on its own, so every line of ISO-2022-JP text ends in ASCII state.
    for (const QString &line : bodyLines(body))
        bytes += encodeMailText(line, utf8) + "\r\n";
    return bytes;
}

QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // 100 body bytes give 136 Base64 characters, sent as a line of 76 and one of 60; an empty body
    // gives no lines at all.
    for (qsizetype i = 0; i < encoded.size(); i += Base64LineLength)
        out += encoded.mid(i, Base64LineLength) + "\r\n";
    return out;
}

void appendMailbox(MailHeaderField &field, const QString &name, const QString &address)
{
    const QByteArray addr = address.toUtf8();
    // Without a display name the bare address goes out, with no angle brackets.
    if (name.isEmpty()) {
        field.appendToken(addr);
        return;
    }
    field.appendPhrase(name);
    field.appendToken('<' + addr + '>');
}

bool holdsLineBreakOrNul(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))
           || text.contains(QChar(0));
}

} // namespace

QByteArray buildMailMessage(const TAccount &account, const MailMessageInput &input)
{
    const bool utf8 = account.UTF8;
    QByteArray message;

    MailHeaderField from("From", utf8);
    appendMailbox(from, account.FromName, account.FromAddress);
    message += from.bytes();

    MailHeaderField replyTo("Reply-To", utf8);
    replyTo.appendToken(account.FromAddress.toUtf8());
    message += replyTo.bytes();

    MailHeaderField to("To", utf8);
    if (input.hideRecipients) {
        to.appendToken("undisclosed-recipients:;");
    } else {
        for (qsizetype i = 0; i < input.to.size(); ++i) {
            // The comma is glued to the address before it, so any fold falls before the comma.
            if (i > 0)
                to.appendDirect(",");
            appendMailbox(to, AddressLocalPart(input.to.at(i)), input.to.at(i));
        }
    }
    message += to.bytes();

    MailHeaderField subject("Subject", utf8);
    subject.appendText(input.subject);
    message += subject.bytes();

    // These lines are written whole, without folding or encoded words.
    message += "Date: " + input.date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += "Message-ID: " + input.messageId + "\r\n";
    message += "X-Mailer: Shakeye Mailer\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=" + mailCharsetName(utf8) + "\r\n";

    const QByteArray body = encodedBody(input.body, utf8);
    if (account.Do8Bit)
        message += "Content-Transfer-Encoding: 8bit\r\n\r\n" + body;
    else
        message += "Content-Transfer-Encoding: BASE64\r\n\r\n" + base64Lines(body);
    return message;
}

QByteArray newMessageId(const QString &fromAddress)
{
    const qsizetype at = fromAddress.lastIndexOf(QLatin1Char('@'));
    // The domain is everything after the last "@", with CR, LF, NUL and blanks removed. An address
    // without "@", or with nothing after it, takes the local host name.
    QString domain = at < 0 ? QString() : headerSafe(fromAddress.mid(at + 1)).remove(QLatin1Char(' '));
    if (domain.isEmpty())
        domain = QHostInfo::localHostName();
    return '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toUtf8() + '>';
}

void checkMailAddresses(const QString &fromAddress, const QStringList &to)
{
    if (holdsLineBreakOrNul(fromAddress))
        throw Failure(QStringLiteral("The sender address holds a line break or NUL character."));
    // Servers refuse MAIL FROM:<> for such mail or file it as spam: it is not sent at all.
    if (!IsValidSenderAddress(fromAddress))
        throw Failure(QStringLiteral("The account has no valid sender address: \"%1\"").arg(headerSafe(fromAddress)));
    // Recipients are tested only for CR, LF and NUL; only the sender must also pass
    // IsValidSenderAddress.
    for (const QString &address : to) {
        if (holdsLineBreakOrNul(address))
            throw Failure(QStringLiteral("A recipient address holds a line break or NUL character: %1")
                              .arg(headerSafe(address)));
    }
}
