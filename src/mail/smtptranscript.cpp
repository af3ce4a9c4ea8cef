/*
 * Appends one time-stamped line to the transcript file for each block sent or received and for
 * each status notice. CR and LF are made visible in each line. sent sets a masking flag when an
 * AUTH command goes out, and received clears it on any reply other than 334. open also clears it,
 * so each session starts unmasked.
 */
#include "smtptranscript.h"

#include "common/failure.h"

#include <QDateTime>
#include <QLocale>

namespace {

const QByteArray Mask = "********";

QByteArray visibleLineEnds(const QByteArray &data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); ++i) {
        // A CR followed by LF becomes one <EOL>. The index skips that LF so it does not also show
        // as <LF>.
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            out += "<EOL>";
            ++i;
        } else if (data[i] == '\r') {
            out += "<CR>";
        } else if (data[i] == '\n') {
            out += "<LF>";
        } else {
            out += data[i];
        }
    }
    return out;
}

QByteArray lineEndOf(const QByteArray &data)
{
    // Only a full CR LF is kept, so a masked line still shows <EOL> when the one sent had it.
    return data.endsWith("\r\n") ? QByteArray("\r\n") : QByteArray();
}

// "AUTH PLAIN dXNlcgB..." keeps "AUTH PLAIN" and hides the rest.
QByteArray maskedAuthCommand(const QByteArray &data)
{
    // The line is trimmed before splitting so its line end is not part of the last word. "AUTH
    // LOGIN" alone is shown whole, and any third word onward becomes the mask.
    const QByteArray line = data.trimmed();
    const QList<QByteArray> words = line.split(' ');
    QByteArray shown = words.value(0);
    if (words.size() > 1)
        shown += ' ' + words.at(1);
    if (words.size() > 2)
        shown += ' ' + Mask;
    return shown + lineEndOf(data);
}

} // namespace

SmtpTranscript::SmtpTranscript(const QString &fileName)
    : m_file(fileName)
{
}

void SmtpTranscript::open()
{
    m_masking = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(m_file.fileName(), m_file.errorString()));
}

void SmtpTranscript::close()
{
    // The error is read before closing, so the file is closed even after a failed write, and the
    // failure is still reported.
    const bool failed = m_file.error() != QFileDevice::NoError;
    const QString error = m_file.errorString();
    m_file.close();
    if (failed)
        throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(m_file.fileName(), error));
}

void SmtpTranscript::sent(const QByteArray &data)
{
    if (m_masking) {
        write("Sent ", Mask + lineEndOf(data));
    } else if (data.left(5).toUpper() == "AUTH ") {
        m_masking = true;
        write("Sent ", maskedAuthCommand(data));
    } else {
        write("Sent ", data);
    }
}

void SmtpTranscript::received(const QByteArray &data)
{
    // Any reply but a 334 challenge ends the exchange.
    if (m_masking && !data.startsWith("334"))
        m_masking = false;
    write("Recv ", data);
}

void SmtpTranscript::status(const QString &text)
{
    write("Stat ", text.toUtf8());
}

void SmtpTranscript::write(const char *kind, const QByteArray &data)
{
    // Lines before open or after close are dropped without an error.
    if (!m_file.isOpen())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                          + locale.toString(now.time(), QLocale::LongFormat);
    m_file.write(kind + stamp.toUtf8() + ": " + visibleLineEnds(data) + "\r\n");
    // Flushed after each line, so every line written so far is in the file even if the session
    // never reaches close.
    m_file.flush();
}
