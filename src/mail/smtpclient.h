#pragma once
#include "oauthsasl.h"
#include "oauthtokens.h"
#include "saslexchange.h"
#include "smtpenvelope.h"
#include "smtpreply.h"

#include "common/mailoutcome.h"

#include "common/records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <optional>

class SmtpTranscript;

// Limits and trust of the SMTP connection. Only tests change them.
struct SmtpSettings
{
    int connectLimitMs = 60000;
    int replyLimitMs = 60000;
    int keptReplyLimitMs = 5000;   // first reply on a kept session: a dead one is given up soon
    int quitLimitMs = 5000;        // the answer to QUIT after a failed mail: the next mail waits for it
    int keepIdleMs = 60000;        // how long an idle authenticated session is kept
    int firstCheckMs = 60000;      // the accounts' first login check after start
    qint64 checkHourMs = 3600000;  // one hour of the check's interval
    int preOpenPauseMs = 600000;   // no session opened ahead of a mail this long after a refused login
    std::optional<QList<QSslCertificate>> caCertificates;  // unset: the system's trusted roots
    OAuthSettings oauth;           // the token requests' and token command's limits
};

// One mail as the client sends it.
struct SmtpMail
{
    QStringList recipients;
    QByteArray message;       // headers and body, CR LF line ends; 7-bit (Base64 body)
    QByteArray message8Bit;   // the same with an 8bit body; empty when the account sends none
};

// One SMTP session, driven by socket signals: greeting, EHLO (HELO when refused),
// STARTTLS or TLS from the first byte, AUTH, then one mail (MAIL FROM, RCPT TO, DATA,
// pipelined when the server offers it; BDAT in the same flight when it also offers
// CHUNKING). A long recipient list goes in transactions of MaxRecipients. After an
// accepted mail the session stays up for the next mail of the same account until quit()
// is called.
//
// Handlers of its signals may call quit(), or drop the client with deleteLater(), never
// delete it at once.
class SmtpClient : public QObject
{
    Q_OBJECT
public:
    SmtpClient(const SmtpSettings &settings, SmtpTranscript *transcript, QObject *parent = nullptr);
    ~SmtpClient() override;

    // Connects and sends the mail from the account.
    void send(const TAccount &account, const SmtpMail &mail);
    // Sends a further mail on the session that is up after an accepted mail.
    void sendAgain(const SmtpMail &mail);
    // Connects and logs in as for a mail, and sends none: sendFinished() tells the outcome,
    // and a session that passed stays up for a mail as after an accepted one.
    void check(const TAccount &account);
    // An OAuth account's tokens, set before send() or check(); the token is asked for as the
    // connection starts. A refused token is forgotten; unless lastTry, the mail then ends as
    // stale, to go again on a fresh connection with a new token.
    void setTokenSource(OAuthTokenSource *tokens, bool lastTry);
    // Ends the session politely: QUIT, then closed().
    void quit();
    // Ends the session at once, with a QUIT when one may go out now; closed() follows.
    void quitWithoutWaiting();
    // Ends the session at once, without a word to the server.
    void abort();

    bool isIdle() const { return m_step == Step::Idle; }
    // The recipients of the mail just finished that did not get it; valid in sendFinished().
    const QList<SmtpRefusal> &refusedRecipients() const { return m_refusals; }

    // Recipients of one transaction, as many as Postfix takes; a server that takes fewer
    // answers the rest with 452, and they go in the next transaction.
    static constexpr int MaxRecipients = 1000;

signals:
    void connected();  // the server greeted and answered EHLO or HELO; on a kept session, its first reply
    // The mail's outcome: accepted, by at least one recipient, when failure.text is empty.
    // stale: the kept session turned out dead before the mail's final "." or its whole BDAT
    // chunk went out; nothing was delivered, the session closes.
    void sendFinished(const MailFailure &failure, bool stale);
    // The connection is gone; error: QUIT went wrong, or the idle server spoke unasked.
    void closed(const QString &error);

private:
    enum class Step { Connecting, Greeting, Ehlo, Helo, StartTls, Handshake, Token, Auth, Envelope,
                      Message, Idle, Quit, Closed };

    void onSocketConnected();
    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onTimeout();
    void onBytesWritten();

    void handleReply(const SmtpReply &reply);
    void afterGreeting(const SmtpReply &reply);
    void afterHello(const SmtpReply &reply);
    void afterStartTls(const SmtpReply &reply);
    void afterAuth(const SmtpReply &reply);
    void afterEnvelope(const SmtpReply &reply);
    void afterMessage(const SmtpReply &reply);
    void afterIdle(const SmtpReply &reply);
    void afterQuit(const SmtpReply &reply);

    void sendHello(const char *verb);
    void startAuth();
    bool usesOAuth() const;
    void tokenArrived(const AccessToken &token);
    void startOAuth();
    void afterOAuth(const SmtpReply &reply);
    void nextAuthAttempt();
    void loggedIn();
    void startMail();
    void startEnvelope();
    void endTransaction();
    void write(const QByteArray &bytes, Step next, int limitMs, const QByteArray &chunk = QByteArray());
    bool failOnStrayReply();
    void sendCommand(const QByteArray &line, Step next);
    void refused(const SmtpReply &reply, MailFailure::Stage stage = MailFailure::Stage::Other);
    void lost(const MailFailure &failure);
    void fail(const MailFailure &failure, bool quitPolitely);
    void finish(const MailFailure &failure, bool stale);
    void close(const QString &error);
    bool plaintextInjected() const;

    SmtpSettings m_settings;
    SmtpTranscript *m_transcript;
    QSslSocket m_socket;
    QTimer m_timer;
    SmtpReplyReader m_reader;
    Step m_step = Step::Connecting;
    bool m_finished = false;  // sendFinished was emitted for the mail in hand
    bool m_connectedReported = false;

    TAccount m_account;
    SmtpMail m_mail;
    SmtpCapabilities m_capabilities;
    QStringList m_authAttempts;
    std::unique_ptr<SaslExchange> m_sasl;
    QPointer<OAuthTokenSource> m_tokens;
    bool m_tokenLastTry = false;
    std::optional<AccessToken> m_token;  // the access token of this login, once it came
    OAuthMechanism m_oauth = OAuthMechanism::None;
    bool m_oauthChallenged = false;      // the server answered the token with an error challenge
    MailFailure m_firstAuthRefusal;
    QString m_sslErrors;

    // The mail in hand.
    bool m_use8Bit = false;
    bool m_reused = false;           // sent on a kept session
    bool m_answered = false;         // the server has replied since the mail began
    bool m_dotSent = false;          // the final "." is out: the mail must never be sent again
    bool m_chunkWriting = false;     // a BDAT chunk is on its way out
    bool m_delivered = false;        // a transaction of the mail was accepted
    QStringList m_unsentRecipients;  // for the transactions still to come
    QStringList m_batch;             // the recipients of the transaction in hand
    QList<SmtpRefusal> m_refusals;
    SmtpEnvelope m_envelope;
};

// Lines of message that start with "." get one more, and the closing "." line follows.
QByteArray dotStuffed(const QByteArray &message);
