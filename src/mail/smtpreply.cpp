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
    return QString::fromUtf8(withoutLineEnd(Raw)).replace(QLatin1String("\r\n"), QLatin1String(" "));
}

void SmtpReplyReader::append(const QByteArray &bytes)
{
    FBuffer += bytes;
}

bool SmtpReplyReader::overflowed() const
{
    return FBuffer.size() > ReplyLimit;
}

std::optional<SmtpReply> SmtpReplyReader::take()
{
    SmtpReply reply;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = FBuffer.indexOf('\n', start);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = withoutLineEnd(FBuffer.mid(start, end - start));
        start = end + 1;
        const bool more = line.size() > 3 && line[3] == '-';
        reply.Lines.append(QString::fromUtf8(line.mid(4)));
        if (!isCode(line)) {
            reply.Code = 0;
            break;
        }
        const int code = line.left(3).toInt();
        if (reply.Lines.size() > 1 && code != reply.Code) {
            reply.Code = 0;
            break;
        }
        reply.Code = code;
        if (!more)
            break;
    }
    reply.Raw = FBuffer.left(start);
    FBuffer.remove(0, start);
    return reply;
}

SmtpCapabilities::SmtpCapabilities(const SmtpReply &ehloReply)
    : FLines(ehloReply.Lines.mid(1))
{
}

bool SmtpCapabilities::has(const QString &keyword) const
{
    for (const QString &line : FLines) {
        if (line.section(QLatin1Char(' '), 0, 0).compare(keyword, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList SmtpCapabilities::authMechanisms() const
{
    QStringList mechanisms;
    for (const QString &line : FLines) {
        // "AUTH LOGIN PLAIN" and the older "AUTH=LOGIN PLAIN"
        if (!line.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive) || line.size() < 5
            || (line[4] != QLatin1Char(' ') && line[4] != QLatin1Char('=')))
            continue;
        const QStringList words = line.mid(5).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &word : words) {
            if (!mechanisms.contains(word))
                mechanisms.append(word);
        }
    }
    return mechanisms;
}
