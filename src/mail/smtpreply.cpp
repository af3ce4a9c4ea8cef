/*
 * Cuts the server's byte stream into SMTP replies and reads the EHLO reply's extension lines.
 * Bytes go in through append and come out of take one complete reply at a time. The reader keeps
 * three offsets into one buffer: where the reply starts, where the unparsed line starts, and how
 * far the search for a line end has gone.
 */
#include "smtpreply.h"

#include <cctype>

namespace {

constexpr qsizetype ReplyLimit = 1024 * 1024;

bool isCode(const QByteArray &line)
{
    return line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1]))
           && std::isdigit(uchar(line[2]));
}

QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

QString SmtpReply::text() const
{
    // Trailing line ends are cut first, then inner CR LF pairs become spaces while the codes stay:
    // "250-a\r\n250 b\r\n" gives "250-a 250 b".
    return QString::fromUtf8(withoutLineEnd(raw)).replace(QLatin1String("\r\n"), QLatin1String(" "));
}

QString unexpectedReply(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    const QByteArray firstLine = end < 0 ? bytes : bytes.left(end);
    return QStringLiteral("Unexpected reply: %1").arg(QString::fromUtf8(withoutLineEnd(firstLine)));
}

void SmtpReplyReader::append(const QByteArray &bytes)
{
    // Drop what earlier replies used, once it is worth the copy.
    if (m_replyStart > 0 && m_replyStart >= m_buffer.size() / 2) {
        // All three offsets shift together, and m_lineStart and m_scanned never lie before
        // m_replyStart. The copy is made only once the used part is at least half the buffer, for
        // example 600 of 1000 bytes.
        m_buffer.remove(0, m_replyStart);
        m_lineStart -= m_replyStart;
        m_scanned -= m_replyStart;
        m_replyStart = 0;
    }
    m_buffer += bytes;
}

bool SmtpReplyReader::overflowed() const
{
    return m_buffer.size() - m_replyStart > ReplyLimit;
}

std::optional<SmtpReply> SmtpReplyReader::take()
{
    for (;;) {
        // The search starts at m_scanned, so bytes already known to hold no line end are not
        // searched again when more arrive. A partial line returns nullopt and leaves m_reply's
        // earlier lines in place.
        const qsizetype end = m_buffer.indexOf('\n', m_scanned);
        if (end < 0) {
            m_scanned = m_buffer.size();
            return std::nullopt;
        }
        m_scanned = end + 1;
        const QByteArray line = withoutLineEnd(m_buffer.mid(m_lineStart, end - m_lineStart));
        m_lineStart = end + 1;
        const bool more = line.size() > 3 && line[3] == '-';
        m_reply.lines.append(QString::fromUtf8(line.mid(4)));
        bool done = !more;
        // A line without a three-digit code, or a continuation whose code differs from the first
        // line's, ends the reply at once with code 0. SmtpEnvelope::take treats that as out of
        // step.
        if (!isCode(line)) {
            m_reply.code = 0;
            done = true;
        } else {
            const int code = line.left(3).toInt();
            if (m_reply.lines.size() > 1 && code != m_reply.code) {
                m_reply.code = 0;
                done = true;
            } else {
                m_reply.code = code;
            }
        }
        if (done) {
            SmtpReply reply = std::move(m_reply);
            m_reply = SmtpReply();
            // raw spans from the reply's first byte through its last line end, so a multi-line
            // reply keeps every line as received.
            reply.raw = m_buffer.mid(m_replyStart, m_lineStart - m_replyStart);
            m_replyStart = m_lineStart;
            return reply;
        }
    }
}

SmtpCapabilities::SmtpCapabilities(const SmtpReply &ehloReply)
    : m_lines(ehloReply.lines.mid(1))
{
}

bool SmtpCapabilities::has(const QString &keyword) const
{
    for (const QString &line : m_lines) {
        // Only the first word is compared, ignoring case: "SIZE 35882577" matches has("size").
        if (line.section(QLatin1Char(' '), 0, 0).compare(keyword, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList SmtpCapabilities::authMechanisms() const
{
    QStringList mechanisms;
    for (const QString &line : m_lines) {
        // "AUTH LOGIN PLAIN" and the older "AUTH=LOGIN PLAIN"
        if (!line.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive) || line.size() < 5
            || (line[4] != QLatin1Char(' ') && line[4] != QLatin1Char('=')))
            continue;
        // The mechanisms are uppercased and kept once each, in order of first appearance: "AUTH
        // login PLAIN" followed by "AUTH=LOGIN" gives LOGIN, PLAIN.
        const QStringList words = line.mid(5).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &word : words) {
            if (!mechanisms.contains(word))
                mechanisms.append(word);
        }
    }
    return mechanisms;
}
