#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One complete server reply, single- or multi-line.
struct SmtpReply
{
    int Code = 0;         // 0 when the reply was not well formed
    QByteArray Raw;       // as received, line ends included
    QStringList Lines;    // each line without its code and separator

    QString text() const;  // the reply as one line of text, codes included
};

// Cuts the server's byte stream into replies.
class SmtpReplyReader
{
public:
    void append(const QByteArray &bytes);
    std::optional<SmtpReply> take();
    bool hasPendingBytes() const { return !FBuffer.isEmpty(); }
    bool overflowed() const;  // a server that never ends its reply

private:
    QByteArray FBuffer;
};

// Extension keywords of an EHLO reply (its lines after the first).
class SmtpCapabilities
{
public:
    SmtpCapabilities() = default;
    explicit SmtpCapabilities(const SmtpReply &ehloReply);

    bool has(const QString &keyword) const;
    QStringList authMechanisms() const;

private:
    QStringList FLines;
};
