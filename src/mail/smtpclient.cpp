#include "smtpclient.h"
#include "smtptranscript.h"

#include <QHostInfo>
#include <QSslConfiguration>

namespace {

QByteArray helloName()
{
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QByteArray("localhost") : name.toUtf8();
}

} // namespace

QByteArray DotStuffed(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + 64);
    bool lineStart = true;
    for (const char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out + ".\r\n";
}

SmtpClient::SmtpClient(const SmtpSettings &settings, SmtpTranscript *transcript, QObject *parent)
    : QObject(parent), FSettings(settings), FTranscript(transcript)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &SmtpClient::onTimeout);
    connect(&FSocket, &QSslSocket::connected, this, &SmtpClient::onSocketConnected);
    connect(&FSocket, &QSslSocket::encrypted, this, &SmtpClient::onEncrypted);
    connect(&FSocket, &QSslSocket::readyRead, this, &SmtpClient::onReadyRead);
    connect(&FSocket, &QSslSocket::disconnected, this, &SmtpClient::onDisconnected);
    connect(&FSocket, &QSslSocket::errorOccurred, this, &SmtpClient::onSocketError);
    connect(&FSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors)
            texts << error.errorString();
        FSslErrors = texts.join(QLatin1String("; "));
    });
}

// The socket goes after the timer and the reader, and says "disconnected" as it goes:
// nothing of it may reach this object any more.
SmtpClient::~SmtpClient()
{
    FSocket.disconnect(this);
}

void SmtpClient::send(const TAccount &account, const SmtpMail &mail)
{
    FAccount = account;
    FMail = mail;
    FStep = Step::Connecting;
    if (FAccount.SSL) {
        QSslConfiguration config = FSocket.sslConfiguration();
        if (FSettings.CaCertificates)
            config.setCaCertificates(*FSettings.CaCertificates);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        FSocket.setSslConfiguration(config);
        FSocket.setPeerVerifyName(FAccount.Server);
    }
    FTimer.start(FSettings.ConnectLimitMs);
    const quint16 port = quint16(FAccount.Port);
    if (FAccount.SSL && FAccount.UseImplicitTLS)
        FSocket.connectToHostEncrypted(FAccount.Server, port);
    else
        FSocket.connectToHost(FAccount.Server, port);
}

void SmtpClient::sendAgain(const SmtpMail &mail)
{
    FMail = mail;
    FFinished = false;
    FReused = true;
    startEnvelope();
}

void SmtpClient::quit()
{
    if (FStep == Step::Idle)
        sendCommand("QUIT", Step::Quit);
}

void SmtpClient::abort()
{
    if (FStep != Step::Closed)
        close(QString());
}

void SmtpClient::onSocketConnected()
{
    if (FTranscript)
        FTranscript->status(QStringLiteral("Connected to %1:%2.").arg(FAccount.Server).arg(quint16(FAccount.Port)));
    FStep = Step::Greeting;
    FTimer.start(FSettings.ReplyLimitMs);
}

void SmtpClient::onEncrypted()
{
    if (FTranscript)
        FTranscript->status(QStringLiteral("TLS established."));
    if (FStep != Step::Handshake)
        return;  // TLS from the first byte: the greeting follows
    if (plaintextInjected()) {
        fail(QStringLiteral("The server sent data before the TLS handshake."), false);
        return;
    }
    // What the server said before TLS may have been forged: ask again.
    FCapabilities = SmtpCapabilities();
    sendHello("EHLO");
}

bool SmtpClient::plaintextInjected() const
{
    return FReader.hasPendingBytes() || FSocket.bytesAvailable() > 0;
}

void SmtpClient::onReadyRead()
{
    if (FStep == Step::Closed)
        return;
    if (FStep == Step::Handshake) {
        fail(QStringLiteral("The server sent data before the TLS handshake."), false);
        return;
    }
    FReader.append(FSocket.readAll());
    while (FStep != Step::Closed && FStep != Step::Handshake) {
        const std::optional<SmtpReply> reply = FReader.take();
        if (!reply)
            break;
        if (FTranscript)
            FTranscript->received(reply->Raw);
        handleReply(*reply);
    }
    if (FStep != Step::Closed && FReader.overflowed())
        fail(QStringLiteral("The server's reply is too long."), false);
}

void SmtpClient::onDisconnected()
{
    lost(QStringLiteral("The server closed the connection."));
}

void SmtpClient::onSocketError()
{
    if (FStep == Step::Closed)
        return;
    QString error = FSocket.errorString();
    if (FSslErrors.contains(error))
        error = FSslErrors;
    else if (!FSslErrors.isEmpty())
        error += QStringLiteral(" (%1)").arg(FSslErrors);
    lost(error);
}

void SmtpClient::onTimeout()
{
    switch (FStep) {
    case Step::Connecting:
        fail(QStringLiteral("Connection timed out."), false);
        break;
    case Step::Quit:
        close(QStringLiteral("No reply to QUIT in time."));
        break;
    case Step::Idle:
    case Step::Closed:
        break;
    default:
        lost(QStringLiteral("No reply from the server in time."));
        break;
    }
}

// The connection broke, or the server stopped answering.
void SmtpClient::lost(const QString &error)
{
    switch (FStep) {
    case Step::Closed:
        break;
    case Step::Quit:
        close(error);
        break;
    case Step::Idle:
        close(QString());  // a kept session the server ended; nothing was in hand
        break;
    default:
        if (FReused && !FDotSent) {
            finish(error, true);
            close(QString());
        } else {
            fail(error, false);
        }
        break;
    }
}

void SmtpClient::handleReply(const SmtpReply &reply)
{
    if (reply.Code == 0) {
        fail(QStringLiteral("Malformed reply: %1").arg(reply.text()), false);
        return;
    }
    if (FReused && !FAnswered && reply.Code != 421) {
        FAnswered = true;
        emit connected();
    }
    switch (FStep) {
    case Step::Greeting: afterGreeting(reply); break;
    case Step::Ehlo:
    case Step::Helo: afterHello(reply); break;
    case Step::StartTls: afterStartTls(reply); break;
    case Step::Auth: afterAuth(reply); break;
    case Step::Envelope: afterEnvelope(reply); break;
    case Step::Message: afterMessage(reply); break;
    case Step::Idle: afterIdle(reply); break;
    case Step::Quit: afterQuit(reply); break;
    case Step::Connecting:
    case Step::Handshake:
    case Step::Closed:
        fail(QStringLiteral("Unexpected reply: %1").arg(reply.text()), false);
        break;
    }
}

void SmtpClient::afterGreeting(const SmtpReply &reply)
{
    if (reply.Code == 220)
        sendHello("EHLO");
    else
        refused(reply);
}

void SmtpClient::sendHello(const char *verb)
{
    sendCommand(verb + (' ' + helloName()), qstrcmp(verb, "EHLO") == 0 ? Step::Ehlo : Step::Helo);
}

void SmtpClient::afterHello(const SmtpReply &reply)
{
    if (reply.Code != 250) {
        if (FStep == Step::Ehlo && reply.Code != 421)
            sendHello("HELO");
        else
            refused(reply);
        return;
    }
    FCapabilities = FStep == Step::Ehlo ? SmtpCapabilities(reply) : SmtpCapabilities();
    if (!FConnectedReported) {
        FConnectedReported = true;
        emit connected();
    }
    if (FAccount.SSL && !FSocket.isEncrypted()) {
        if (FCapabilities.has(QStringLiteral("STARTTLS")))
            sendCommand("STARTTLS", Step::StartTls);
        else
            fail(QStringLiteral("The server does not offer STARTTLS."), false);
        return;
    }
    startAuth();
}

void SmtpClient::afterStartTls(const SmtpReply &reply)
{
    if (reply.Code != 220) {
        fail(reply.text(), false);
        return;
    }
    // Bytes behind the 220 would be taken as if they came through TLS.
    if (plaintextInjected()) {
        fail(QStringLiteral("The server sent data before the TLS handshake."), false);
        return;
    }
    FStep = Step::Handshake;
    FTimer.start(FSettings.ReplyLimitMs);
    FSocket.startClientEncryption();
}

void SmtpClient::startAuth()
{
    FAuthAttempts = AuthAttempts(FAccount, FCapabilities.authMechanisms());
    FFirstAuthRefusal.clear();
    nextAuthAttempt();
}

void SmtpClient::nextAuthAttempt()
{
    if (FAuthAttempts.isEmpty()) {
        FSasl.reset();
        if (FFirstAuthRefusal.isEmpty())
            startEnvelope();
        else
            fail(FFirstAuthRefusal, true);
        return;
    }
    FSasl = std::make_unique<SaslExchange>(FAuthAttempts.takeFirst(), FAccount.Username, FAccount.Password);
    sendCommand(FSasl->command(), Step::Auth);
}

void SmtpClient::afterAuth(const SmtpReply &reply)
{
    if (reply.Code == 334) {
        sendCommand(FSasl->answer(reply.Lines.value(0).toLatin1()), Step::Auth);
    } else if (reply.Code == 235) {
        FSasl.reset();
        startEnvelope();
    } else {
        if (reply.Code == 421) {
            refused(reply);
            return;
        }
        if (FFirstAuthRefusal.isEmpty())
            FFirstAuthRefusal = reply.text();
        nextAuthAttempt();
    }
}

// MAIL FROM, RCPT TO and DATA: in one flight when the server offers PIPELINING, else one
// command per reply. A refusal fails the mail as a whole.
void SmtpClient::startEnvelope()
{
    FAnswered = false;
    FDotSent = false;
    FFirstRefusal.clear();
    FAwaited.clear();
    FUse8Bit = !FMail.Message8Bit.isEmpty() && FCapabilities.has(QStringLiteral("8BITMIME"));
    QByteArray mailFrom = "MAIL FROM:<" + FAccount.FromAddress.toUtf8() + '>';
    if (FUse8Bit)
        mailFrom += " BODY=8BITMIME";
    FUnsent = {mailFrom};
    for (const QString &recipient : FMail.Recipients)
        FUnsent << "RCPT TO:<" + recipient.toUtf8() + '>';
    FUnsent << "DATA";
    if (!FCapabilities.has(QStringLiteral("PIPELINING"))) {
        sendNextEnvelopeCommand();
        return;
    }
    QByteArray flight;
    for (const QByteArray &line : FUnsent)
        flight += line + "\r\n";
    FAwaited.push_back(Envelope::MailFrom);
    FAwaited.insert(FAwaited.end(), size_t(FMail.Recipients.size()), Envelope::RcptTo);
    FAwaited.push_back(Envelope::Data);
    FUnsent.clear();
    write(flight, Step::Envelope, FReused ? FSettings.KeptReplyLimitMs : FSettings.ReplyLimitMs);
}

void SmtpClient::sendNextEnvelopeCommand()
{
    const bool first = FAwaited.empty() && FUnsent.size() == FMail.Recipients.size() + 2;
    const QByteArray line = FUnsent.takeFirst();
    FAwaited.push_back(first ? Envelope::MailFrom : FUnsent.isEmpty() ? Envelope::Data : Envelope::RcptTo);
    write(line + "\r\n", Step::Envelope,
          FReused && first ? FSettings.KeptReplyLimitMs : FSettings.ReplyLimitMs);
}

void SmtpClient::afterEnvelope(const SmtpReply &reply)
{
    if (reply.Code == 421) {
        refused(reply);
        return;
    }
    const Envelope command = FAwaited.front();
    FAwaited.pop_front();
    if (command == Envelope::Data) {
        afterData(reply);
        return;
    }
    const bool accepted = reply.Code == 250 || (command == Envelope::RcptTo && reply.Code == 251);
    if (!accepted && FFirstRefusal.isEmpty())
        FFirstRefusal = reply.text();
    if (!FAwaited.empty()) {
        FTimer.start(FSettings.ReplyLimitMs);  // the next reply of the flight
    } else if (!FFirstRefusal.isEmpty()) {
        fail(FFirstRefusal, true);
    } else {
        sendNextEnvelopeCommand();
    }
}

void SmtpClient::afterData(const SmtpReply &reply)
{
    if (reply.Code != 354) {
        fail(FFirstRefusal.isEmpty() ? reply.text() : FFirstRefusal, true);
        return;
    }
    if (!FFirstRefusal.isEmpty()) {
        // The server waits for the message: only dropping the connection keeps it from
        // delivering to the recipients it accepted.
        fail(FFirstRefusal, false);
        return;
    }
    FDotSent = true;
    write(DotStuffed(FUse8Bit ? FMail.Message8Bit : FMail.Message), Step::Message, FSettings.ReplyLimitMs);
}

void SmtpClient::afterMessage(const SmtpReply &reply)
{
    if (reply.Code != 250) {
        refused(reply);
        return;
    }
    FStep = Step::Idle;
    FTimer.stop();
    finish(QString(), false);
}

void SmtpClient::afterIdle(const SmtpReply &)
{
    close(QString());  // the server speaks unasked only to say it is closing (421)
}

void SmtpClient::afterQuit(const SmtpReply &reply)
{
    close(reply.Code == 221 ? QString() : reply.text());
}

void SmtpClient::write(const QByteArray &bytes, Step next, int limitMs)
{
    if (FTranscript)
        FTranscript->sent(bytes);
    FSocket.write(bytes);
    FStep = next;
    FTimer.start(limitMs);
}

void SmtpClient::sendCommand(const QByteArray &line, Step next)
{
    write(line + "\r\n", next, FSettings.ReplyLimitMs);
}

// A refusal ends the mail with the server's reply; 421 means the server is closing anyway.
void SmtpClient::refused(const SmtpReply &reply)
{
    if (reply.Code == 421 && FReused && !FDotSent) {
        finish(reply.text(), true);
        close(QString());
        return;
    }
    fail(reply.text(), reply.Code != 421);
}

void SmtpClient::fail(const QString &error, bool quitPolitely)
{
    if (FStep == Step::Closed)
        return;
    finish(error, false);
    // With TLS asked for, nothing goes out in the clear once the server has answered EHLO.
    const bool mayQuit = quitPolitely && FSocket.state() == QAbstractSocket::ConnectedState
                         && (!FAccount.SSL || FSocket.isEncrypted());
    if (mayQuit)
        sendCommand("QUIT", Step::Quit);
    else
        close(QString());
}

void SmtpClient::finish(const QString &error, bool stale)
{
    if (FFinished)
        return;
    FFinished = true;
    emit sendFinished(error, stale);
}

void SmtpClient::close(const QString &error)
{
    const bool wasConnected = FStep != Step::Connecting;
    FStep = Step::Closed;
    FTimer.stop();
    FSocket.abort();
    if (wasConnected && FTranscript)
        FTranscript->status(QStringLiteral("Disconnected."));
    emit closed(error);
}
