#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One complete server reply, single- or multi-line.
struct SmtpReply
{
    int code = 0;         // 0 when the reply was not well formed
    QByteArray raw;       // as received, line ends included
    QStringList lines;    // each line without its code and separator

    QString text() const;  // the reply as one line of text, codes included
};

// The failure text for bytes that answer no command, named by their first line.
QString unexpectedReply(const QByteArray &bytes);

// Cuts the server's byte stream into replies. It keeps its place: every byte is looked
// at once, however the reply is split into pieces.
class SmtpReplyReader
{
public:
    void append(const QByteArray &bytes);
    std::optional<SmtpReply> take();
    bool hasPendingBytes() const { return m_buffer.size() > m_replyStart; }
    QByteArray pending() const { return m_buffer.mid(m_replyStart); }  // not yet taken as a reply
    bool overflowed() const;  // a server that never ends its reply

private:
    QByteArray m_buffer;
    qsizetype m_replyStart = 0;  // first byte of the reply being read
    qsizetype m_lineStart = 0;   // first byte of its line not yet parsed
    qsizetype m_scanned = 0;     // bytes already searched for a line end
    SmtpReply m_reply;           // the lines parsed so far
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
    QStringList m_lines;
};
