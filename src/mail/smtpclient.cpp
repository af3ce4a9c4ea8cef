#include "smtpclient.h"
#include "smtpfailure.h"
#include "smtptranscript.h"

#include "common/guarded.h"
#include "common/loglabels.h"

#include <QHostInfo>
#include <algorithm>
#include <QSslConfiguration>

namespace {

QByteArray helloName()
{
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QByteArray("localhost") : name.toUtf8();
}

} // namespace

QByteArray dotStuffed(const QByteArray &message)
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
    : QObject(parent), m_settings(settings), m_transcript(transcript)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SmtpClient::onTimeout);
    connect(&m_socket, &QSslSocket::connected, this, &SmtpClient::onSocketConnected);
    connect(&m_socket, &QSslSocket::encrypted, this, &SmtpClient::onEncrypted);
    connect(&m_socket, &QSslSocket::readyRead, this, &SmtpClient::onReadyRead);
    connect(&m_socket, &QSslSocket::disconnected, this, &SmtpClient::onDisconnected);
    connect(&m_socket, &QSslSocket::errorOccurred, this, &SmtpClient::onSocketError);
    connect(&m_socket, &QSslSocket::bytesWritten, this, &SmtpClient::onBytesWritten);
    connect(&m_socket, &QSslSocket::encryptedBytesWritten, this, &SmtpClient::onBytesWritten);
    connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors)
            texts << error.errorString();
        m_sslErrors = texts.join(QLatin1String("; "));
    });
}

// The socket goes after the timer and the reader, and says "disconnected" as it goes:
// nothing of it may reach this object any more.
SmtpClient::~SmtpClient()
{
    m_socket.disconnect(this);
}

void SmtpClient::send(const TAccount &account, const SmtpMail &mail)
{
    m_account = account;
    m_mail = mail;
    m_step = Step::Connecting;
    m_envelope = SmtpEnvelope();
    m_refusals.clear();
    if (m_account.SSL) {
        QSslConfiguration config = m_socket.sslConfiguration();
        if (m_settings.caCertificates)
            config.setCaCertificates(*m_settings.caCertificates);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket.setSslConfiguration(config);
        m_socket.setPeerVerifyName(m_account.Server);
    }
    m_token.reset();
    if (usesOAuth() && m_tokens) {
        // Asked for now, so that the token comes while the connection is made.
        m_tokens->requestToken([self = QPointer<SmtpClient>(this)](const AccessToken &token) {
            if (self)
                self->tokenArrived(token);
        });
    } else if (usesOAuth()) {
        m_token = AccessToken{QString(), PermanentFailure(QStringLiteral("The account has no source of access tokens."))};
    }
    m_timer.start(m_settings.connectLimitMs);
    const quint16 port = quint16(m_account.Port);
    if (m_account.SSL && m_account.UseImplicitTLS)
        m_socket.connectToHostEncrypted(m_account.Server, port);
    else
        m_socket.connectToHost(m_account.Server, port);
}

void SmtpClient::check(const TAccount &account)
{
    send(account, SmtpMail());
}

void SmtpClient::sendAgain(const SmtpMail &mail)
{
    m_mail = mail;
    m_finished = false;
    m_reused = true;
    startMail();
}

void SmtpClient::quit()
{
    if (m_step == Step::Idle)
        sendCommand("QUIT", Step::Quit);
}

void SmtpClient::quitWithoutWaiting()
{
    if (m_step == Step::Closed)
        return;
    // Not in the middle of a login exchange, where the line would be taken for an answer,
    // and never in the clear where TLS was asked for.
    const bool mayQuit = m_socket.state() == QAbstractSocket::ConnectedState && m_step != Step::Auth
                         && m_step != Step::Handshake && (!m_account.SSL || m_socket.isEncrypted());
    if (mayQuit) {
        if (m_transcript)
            m_transcript->sent("QUIT\r\n");
        m_socket.write("QUIT\r\n");
        m_socket.flush();
    }
    close(QString());
}

void SmtpClient::abort()
{
    if (m_step != Step::Closed)
        close(QString());
}

void SmtpClient::onSocketConnected()
{
    if (m_transcript)
        m_transcript->status(QStringLiteral("Connected to %1:%2.").arg(m_account.Server).arg(quint16(m_account.Port)));
    m_step = Step::Greeting;
    m_timer.start(m_settings.replyLimitMs);
}

void SmtpClient::onEncrypted()
{
    if (m_transcript)
        m_transcript->status(QStringLiteral("TLS established."));
    if (m_step != Step::Handshake)
        return;  // TLS from the first byte: the greeting follows
    if (plaintextInjected()) {
        fail(PermanentFailure(QStringLiteral("The server sent data before the TLS handshake.")), false);
        return;
    }
    // What the server said before TLS may have been forged: ask again.
    m_capabilities = SmtpCapabilities();
    sendHello("EHLO");
}

bool SmtpClient::plaintextInjected() const
{
    return m_reader.hasPendingBytes() || m_socket.bytesAvailable() > 0;
}

void SmtpClient::onReadyRead()
{
    if (m_step == Step::Closed)
        return;
    if (m_step == Step::Handshake) {
        fail(PermanentFailure(QStringLiteral("The server sent data before the TLS handshake.")), false);
        return;
    }
    m_reader.append(m_socket.readAll());
    while (m_step != Step::Closed && m_step != Step::Handshake) {
        const std::optional<SmtpReply> reply = m_reader.take();
        if (!reply)
            break;
        if (m_transcript)
            m_transcript->received(reply->raw);
        handleReply(*reply);
    }
    if (m_step != Step::Closed && m_reader.overflowed())
        fail(PermanentFailure(QStringLiteral("The server's reply is too long.")), false);
}

void SmtpClient::onDisconnected()
{
    lost(TransientFailure(QStringLiteral("The server closed the connection.")));
}

void SmtpClient::onSocketError()
{
    if (m_step == Step::Closed)
        return;
    QString error = m_socket.errorString();
    if (m_sslErrors.contains(error))
        error = m_sslErrors;
    else if (!m_sslErrors.isEmpty())
        error += QStringLiteral(" (%1)").arg(m_sslErrors);
    // A certificate that fails verification stays failed; a handshake the network broke may pass.
    if (!m_sslErrors.isEmpty())
        lost({error, MailFailure::Kind::Certificate, MailFailure::Stage::Connect});
    else
        lost(TransientFailure(error, m_step == Step::Connecting ? MailFailure::Stage::Connect : MailFailure::Stage::Other));
}

// A BDAT chunk handed to the network whole may be delivered: from then on the mail is
// never sent again.
void SmtpClient::onBytesWritten()
{
    if (m_chunkWriting && m_socket.bytesToWrite() == 0 && m_socket.encryptedBytesToWrite() == 0) {
        m_chunkWriting = false;
        m_dotSent = true;
    }
}

void SmtpClient::onTimeout()
{
    switch (m_step) {
    case Step::Connecting:
        fail(TransientFailure(QStringLiteral("Connection timed out."), MailFailure::Stage::Connect), false);
        break;
    case Step::Quit:
        close(QStringLiteral("No reply to QUIT in time."));
        break;
    case Step::Token:
        fail(TransientFailure(QStringLiteral("No access token in time."), MailFailure::Stage::Connect), true);
        break;
    case Step::Idle:
    case Step::Closed:
        break;
    default:
        lost(TransientFailure(QStringLiteral("No reply from the server in time."), MailFailure::Stage::Reply));
        break;
    }
}

// The connection broke, or the server stopped answering.
void SmtpClient::lost(const MailFailure &failure)
{
    switch (m_step) {
    case Step::Closed:
        break;
    case Step::Quit:
        close(failure.text);
        break;
    case Step::Idle:
        close(QString());  // a kept session the server ended; nothing was in hand
        break;
    default:
        if (m_reused && !m_dotSent) {
            finish(failure, true);
            close(QString());
        } else {
            fail(failure, false);
        }
        break;
    }
}

void SmtpClient::handleReply(const SmtpReply &reply)
{
    if (reply.code == 0) {
        fail(PermanentFailure(QStringLiteral("Malformed reply: %1").arg(reply.text())), false);
        return;
    }
    if (m_reused && !m_answered && reply.code != 421) {
        m_answered = true;
        emit connected();
    }
    switch (m_step) {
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
    case Step::Token:
    case Step::Closed:
        fail(PermanentFailure(unexpectedReply(reply.raw)), false);
        break;
    }
}

void SmtpClient::afterGreeting(const SmtpReply &reply)
{
    if (reply.code == 220)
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
    if (reply.code != 250) {
        if (m_step == Step::Ehlo && reply.code != 421)
            sendHello("HELO");
        else
            refused(reply);
        return;
    }
    m_capabilities = m_step == Step::Ehlo ? SmtpCapabilities(reply) : SmtpCapabilities();
    if (!m_connectedReported) {
        m_connectedReported = true;
        emit connected();
    }
    if (m_account.SSL && !m_socket.isEncrypted()) {
        if (m_capabilities.has(QStringLiteral("STARTTLS")))
            sendCommand("STARTTLS", Step::StartTls);
        else
            fail(PermanentFailure(QStringLiteral("The server does not offer STARTTLS.")), false);
        return;
    }
    startAuth();
}

void SmtpClient::afterStartTls(const SmtpReply &reply)
{
    if (reply.code != 220) {
        fail(RefusalFailure(reply), false);
        return;
    }
    // Bytes behind the 220 would be taken as if they came through TLS.
    if (plaintextInjected()) {
        fail(PermanentFailure(QStringLiteral("The server sent data before the TLS handshake.")), false);
        return;
    }
    m_step = Step::Handshake;
    m_timer.start(m_settings.replyLimitMs);
    m_socket.startClientEncryption();
}

void SmtpClient::setTokenSource(OAuthTokenSource *tokens, bool lastTry)
{
    m_tokens = tokens;
    m_tokenLastTry = lastTry;
}

bool SmtpClient::usesOAuth() const
{
    return m_account.Auth && m_account.AuthMethod != TAuthMethod::Password;
}

void SmtpClient::tokenArrived(const AccessToken &token)
{
    m_token = token;
    if (m_step == Step::Token)
        startOAuth();
}

void SmtpClient::startOAuth()
{
    if (!m_token) {
        // The token request keeps its own, shorter limit; this one only bounds the wait.
        m_step = Step::Token;
        m_timer.start(m_settings.replyLimitMs);
        return;
    }
    if (m_token->token.isEmpty()) {
        fail(m_token->failure, true);
        return;
    }
    m_oauth = ChooseOAuthMechanism(m_capabilities.authMechanisms());
    if (m_oauth == OAuthMechanism::None) {
        fail({NoOAuthLoginText, MailFailure::Kind::Permanent, MailFailure::Stage::Login}, true);
        return;
    }
    m_oauthChallenged = false;
    sendCommand("AUTH " + OAuthMechanismName(m_oauth) + ' '
                    + OAuthInitialResponse(m_oauth, m_account.Username, m_account.Server, m_account.Port,
                                           m_token->token),
                Step::Auth);
}

void SmtpClient::afterOAuth(const SmtpReply &reply)
{
    if (reply.code == 235) {
        loggedIn();
        return;
    }
    if (reply.code == 334 && !m_oauthChallenged) {
        // The refusal comes as a challenge first; its answer brings the final reply.
        m_oauthChallenged = true;
        LogFailure(LogLabel::SendMail,
                   QStringLiteral("OAuth refused: status %1").arg(OAuthChallengeStatus(reply.lines.value(0).toLatin1())));
        sendCommand(OAuthErrorChallengeAnswer(m_oauth), Step::Auth);
        return;
    }
    if (reply.code == 421) {
        refused(reply);
        return;
    }
    const MailFailure failure = RefusalFailure(reply, MailFailure::Stage::Login);
    if (m_tokens)
        m_tokens->forgetAccessToken();
    if (!m_tokenLastTry)
        finish(failure, true);  // nothing was sent: the mail goes again with a new token
    fail(failure, true);
}

void SmtpClient::startAuth()
{
    if (usesOAuth()) {
        startOAuth();
        return;
    }
    m_authAttempts = authAttempts(m_account, m_capabilities.authMechanisms());
    m_firstAuthRefusal = MailFailure();
    nextAuthAttempt();
}

void SmtpClient::nextAuthAttempt()
{
    if (m_authAttempts.isEmpty()) {
        m_sasl.reset();
        if (m_firstAuthRefusal.text.isEmpty())
            loggedIn();
        else
            fail(m_firstAuthRefusal, true);
        return;
    }
    m_sasl = std::make_unique<SaslExchange>(m_authAttempts.takeFirst(), m_account.Username, m_account.Password);
    sendCommand(m_sasl->command(), Step::Auth);
}

void SmtpClient::afterAuth(const SmtpReply &reply)
{
    if (usesOAuth()) {
        afterOAuth(reply);
        return;
    }
    if (reply.code == 334) {
        sendCommand(m_sasl->answer(reply.lines.value(0).toLatin1()), Step::Auth);
    } else if (reply.code == 235) {
        m_sasl.reset();
        loggedIn();
    } else {
        if (reply.code == 421) {
            refused(reply);
            return;
        }
        if (m_firstAuthRefusal.text.isEmpty())
            m_firstAuthRefusal = RefusalFailure(reply, MailFailure::Stage::Login);
        nextAuthAttempt();
    }
}

// A check ends here, with the session ready for a mail.
void SmtpClient::loggedIn()
{
    if (!m_mail.recipients.isEmpty()) {
        startMail();
        return;
    }
    m_step = Step::Idle;
    m_timer.stop();
    finish(MailFailure(), false);
}

void SmtpClient::startMail()
{
    m_answered = false;
    m_dotSent = false;
    m_delivered = false;
    m_refusals.clear();
    m_unsentRecipients = m_mail.recipients;
    m_use8Bit = !m_mail.message8Bit.isEmpty() && m_capabilities.has(QStringLiteral("8BITMIME"));
    startEnvelope();
}

// One transaction: MAIL FROM, RCPT TO and DATA in one flight when the server offers
// PIPELINING, else one command per reply; with CHUNKING as well, BDAT and the whole
// message go in the same flight.
void SmtpClient::startEnvelope()
{
    m_batch = m_unsentRecipients.mid(0, MaxRecipients);
    m_unsentRecipients.remove(0, m_batch.size());
    const QByteArray &message = m_use8Bit ? m_mail.message8Bit : m_mail.message;
    const bool pipelining = m_capabilities.has(QStringLiteral("PIPELINING"));
    m_chunkWriting = pipelining && m_capabilities.has(QStringLiteral("CHUNKING"));
    m_envelope = SmtpEnvelope(m_account.FromAddress, m_batch, m_use8Bit, pipelining,
                              m_chunkWriting ? std::optional<qsizetype>(message.size()) : std::nullopt);
    write(m_envelope.takeCommands(), Step::Envelope,
          m_reused && !m_delivered ? m_settings.keptReplyLimitMs : m_settings.replyLimitMs,
          m_chunkWriting ? message : QByteArray());
}

// The server took the message: the recipients it put off, and those beyond this
// transaction, go in the next one.
void SmtpClient::endTransaction()
{
    m_dotSent = true;
    m_chunkWriting = false;
    // Only a reply with nothing behind it is surely the one to the message.
    if (failOnStrayReply())
        return;
    m_delivered = true;
    m_refusals << m_envelope.refusals();
    m_unsentRecipients = m_envelope.deferred() + m_unsentRecipients;
    m_envelope = SmtpEnvelope();
    if (!m_unsentRecipients.isEmpty()) {
        startEnvelope();
        return;
    }
    m_step = Step::Idle;
    m_timer.stop();
    finish(MailFailure(), false);
}

void SmtpClient::afterEnvelope(const SmtpReply &reply)
{
    switch (m_envelope.take(reply).next) {
    case SmtpEnvelope::Next::Wait:
        m_timer.start(m_settings.replyLimitMs);  // the next reply of the flight
        break;
    case SmtpEnvelope::Next::Write:
        write(m_envelope.takeCommands(), Step::Envelope, m_settings.replyLimitMs);
        break;
    case SmtpEnvelope::Next::Delivered:
        endTransaction();
        break;
    case SmtpEnvelope::Next::Message:
        m_dotSent = true;
        write(dotStuffed(m_use8Bit ? m_mail.message8Bit : m_mail.message), Step::Message,
              m_settings.replyLimitMs);
        break;
    case SmtpEnvelope::Next::Quit:
        fail(m_envelope.failure(), true);
        break;
    case SmtpEnvelope::Next::Drop:
        // The server waits for the message: only dropping the connection keeps it from
        // delivering to the recipients it accepted.
        fail(m_envelope.failure(), false);
        break;
    case SmtpEnvelope::Next::Close:
        refused(reply);
        break;
    }
}

void SmtpClient::afterMessage(const SmtpReply &reply)
{
    if (reply.code != 250)
        refused(reply);
    else
        endTransaction();
}

// Unasked, a server only says that it is closing (421).
void SmtpClient::afterIdle(const SmtpReply &reply)
{
    close(reply.code == 421 ? QString() : unexpectedReply(reply.raw));
}

void SmtpClient::afterQuit(const SmtpReply &reply)
{
    close(reply.code == 221 ? QString() : reply.text());
}

// A BDAT chunk goes in the same write as its command, and shows in the transcript as a
// message does.
void SmtpClient::write(const QByteArray &bytes, Step next, int limitMs, const QByteArray &chunk)
{
    m_step = next;
    if (next != Step::Quit && failOnStrayReply())
        return;
    if (m_transcript) {
        m_transcript->sent(bytes);
        if (!chunk.isEmpty())
            m_transcript->sent(chunk);
    }
    m_socket.write(chunk.isEmpty() ? bytes : bytes + chunk);
    m_timer.start(limitMs);
}

// Called when every command written has been answered: the server cannot answer what
// it has not yet read, so whatever it has sent besides answers no command, and would be
// taken for the answer to the next one. A 421 may come at any time: it is taken in turn.
// True when the mail failed.
bool SmtpClient::failOnStrayReply()
{
    m_reader.append(m_socket.readAll());
    const QByteArray stray = m_reader.pending();
    if (stray.isEmpty() || stray.startsWith("421"))
        return false;
    if (m_transcript)
        m_transcript->received(stray);
    lost(PermanentFailure(unexpectedReply(stray)));
    return true;
}

void SmtpClient::sendCommand(const QByteArray &line, Step next)
{
    write(line + "\r\n", next, m_settings.replyLimitMs);
}

// A refusal ends the mail with the server's reply; 421 means the server is closing anyway.
void SmtpClient::refused(const SmtpReply &reply, MailFailure::Stage stage)
{
    if (reply.code == 421 && m_reused && !m_dotSent) {
        finish(RefusalFailure(reply), true);
        close(QString());
        return;
    }
    fail(RefusalFailure(reply, stage), reply.code != 421);
}

void SmtpClient::fail(const MailFailure &failure, bool quitPolitely)
{
    if (m_step == Step::Closed)
        return;
    const QList<SmtpRefusal> refused = m_envelope.refusals();
    m_refusals << refused;
    if (m_delivered) {
        // Earlier transactions delivered the mail, so it is not sent again; the recipients
        // still without it are named with the failure.
        for (const QString &address : m_batch + m_unsentRecipients) {
            const auto same = [&address](const SmtpRefusal &refusal) { return refusal.address == address; };
            if (std::none_of(refused.begin(), refused.end(), same))
                m_refusals << SmtpRefusal{address, failure.text};
        }
    }
    // failure may be the envelope's own.
    const MailFailure outcome = m_delivered ? MailFailure() : failure;
    m_envelope = SmtpEnvelope();
    finish(outcome, false);
    // With TLS asked for, nothing goes out in the clear once the server has answered EHLO.
    // A reply already waiting would be taken for the answer to QUIT.
    const bool mayQuit = quitPolitely && m_socket.state() == QAbstractSocket::ConnectedState
                         && (!m_account.SSL || m_socket.isEncrypted()) && !m_reader.hasPendingBytes();
    if (mayQuit)
        write("QUIT\r\n", Step::Quit, std::min(m_settings.quitLimitMs, m_settings.replyLimitMs));
    else
        close(QString());
}

void SmtpClient::finish(const MailFailure &failure, bool stale)
{
    if (m_finished)
        return;
    m_finished = true;
    emit sendFinished(failure, stale);
}

void SmtpClient::close(const QString &error)
{
    const bool wasConnected = m_step != Step::Connecting;
    m_step = Step::Closed;
    m_timer.stop();
    m_socket.abort();
    if (wasConnected && m_transcript)
        m_transcript->status(QStringLiteral("Disconnected."));
    emit closed(error);
}
