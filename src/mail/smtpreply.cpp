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
    // Drop what earlier replies used, once it is worth the copy.
    if (FReplyStart > 0 && FReplyStart >= FBuffer.size() / 2) {
        FBuffer.remove(0, FReplyStart);
        FLineStart -= FReplyStart;
        FScanned -= FReplyStart;
        FReplyStart = 0;
    }
    FBuffer += bytes;
}

bool SmtpReplyReader::overflowed() const
{
    return FBuffer.size() - FReplyStart > ReplyLimit;
}

std::optional<SmtpReply> SmtpReplyReader::take()
{
    for (;;) {
        const qsizetype end = FBuffer.indexOf('\n', FScanned);
        if (end < 0) {
            FScanned = FBuffer.size();
            return std::nullopt;
        }
        FScanned = end + 1;
        const QByteArray line = withoutLineEnd(FBuffer.mid(FLineStart, end - FLineStart));
        FLineStart = end + 1;
        const bool more = line.size() > 3 && line[3] == '-';
        FReply.Lines.append(QString::fromUtf8(line.mid(4)));
        bool done = !more;
        if (!isCode(line)) {
            FReply.Code = 0;
            done = true;
        } else {
            const int code = line.left(3).toInt();
            if (FReply.Lines.size() > 1 && code != FReply.Code) {
                FReply.Code = 0;
                done = true;
            } else {
                FReply.Code = code;
            }
        }
        if (done) {
            SmtpReply reply = std::move(FReply);
            FReply = SmtpReply();
            reply.Raw = FBuffer.mid(FReplyStart, FLineStart - FReplyStart);
            FReplyStart = FLineStart;
            return reply;
        }
    }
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
