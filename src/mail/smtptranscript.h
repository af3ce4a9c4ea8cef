#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// The SMTP transcript: one line per block sent ("Sent "), received ("Recv ") or per
// connection notice ("Stat "), time-stamped, line ends shown as <EOL>, <CR>, <LF>.
// Whatever the client says during an AUTH exchange, beyond the command word and the
// mechanism name, is written as asterisks.
class SmtpTranscript
{
public:
    explicit SmtpTranscript(const QString &fileName);

    // Opens the file for appending; throws Failure when it cannot.
    void open();
    // Closes the file; throws Failure when a line could not be written.
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    void sent(const QByteArray &data);
    void received(const QByteArray &data);
    void status(const QString &text);

private:
    void write(const char *kind, const QByteArray &data);

    QFile m_file;
    bool m_masking = false;
};
