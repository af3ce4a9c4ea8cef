#pragma once
#include "saslexchange.h"
#include "smtpreply.h"

#include "common/records.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <optional>

class SmtpTranscript;

// Limits and trust of the SMTP connection. Only tests change them.
struct SmtpSettings
{
    int ConnectLimitMs = 60000;
    int ReplyLimitMs = 60000;
    std::optional<QList<QSslCertificate>> CaCertificates;  // unset: the system's trusted roots
};

// One delivery over SMTP, driven by socket signals: greeting, EHLO (HELO when refused),
// STARTTLS or TLS from the first byte, AUTH, MAIL FROM, RCPT TO, DATA, QUIT.
class SmtpClient : public QObject
{
    Q_OBJECT
public:
    SmtpClient(const SmtpSettings &settings, SmtpTranscript *transcript, QObject *parent = nullptr);

    // Starts the delivery of message (headers and body, CR LF line ends) to recipients.
    void send(const TAccount &account, const QStringList &recipients, const QByteArray &message);

signals:
    void connected();                          // the server greeted and answered EHLO or HELO
    void sendFinished(const QString &error);   // delivered when error is empty
    void closed(const QString &error);         // the connection is gone; error: QUIT went wrong

private:
    enum class Step { Connecting, Greeting, Ehlo, Helo, StartTls, Handshake, Auth, MailFrom,
                      RcptTo, Data, Message, Quit, Closed };

    void onSocketConnected();
    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onTimeout();

    void handleReply(const SmtpReply &reply);
    void afterGreeting(const SmtpReply &reply);
    void afterHello(const SmtpReply &reply);
    void afterStartTls(const SmtpReply &reply);
    void afterAuth(const SmtpReply &reply);
    void afterMailFrom(const SmtpReply &reply);
    void afterRcptTo(const SmtpReply &reply);
    void afterData(const SmtpReply &reply);
    void afterMessage(const SmtpReply &reply);
    void afterQuit(const SmtpReply &reply);

    void sendHello(const char *verb);
    void startAuth();
    void nextAuthAttempt();
    void sendMailFrom();
    void sendCommand(const QByteArray &line, Step next);
    void sendQuit();
    void refused(const SmtpReply &reply);
    void fail(const QString &error, bool quitPolitely);
    void close(const QString &error);
    bool plaintextInjected() const;

    SmtpSettings FSettings;
    SmtpTranscript *FTranscript;
    QSslSocket FSocket;
    QTimer FTimer;
    SmtpReplyReader FReader;
    Step FStep = Step::Connecting;
    bool FFinished = false;  // sendFinished was emitted
    bool FConnectedReported = false;

    TAccount FAccount;
    QStringList FRecipients;
    QByteArray FMessage;
    SmtpCapabilities FCapabilities;
    QStringList FAuthAttempts;
    std::unique_ptr<SaslExchange> FSasl;
    QString FFirstAuthRefusal;
    int FNextRecipient = 0;
    QString FSslErrors;
};

// Lines of message that start with "." get one more, and the closing "." line follows.
QByteArray DotStuffed(const QByteArray &message);
