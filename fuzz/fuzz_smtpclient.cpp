// One delivery against a scripted server on 127.0.0.1: the server's replies are the
// input, cut at NUL bytes; it sends the first piece on connecting and the next one
// after each line the client sends, and hangs up when the script ends. A script that
// stalls costs one short reply limit.
#include "fuzzsupport.h"

#include "common/globals.h"
#include "mail/smtpclient.h"
#include "mail/smtptranscript.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The first byte picks the account's options.
TAccount ScriptAccount(quint8 options, quint16 port)
{
    TAccount account;
    account.Server = QStringLiteral("127.0.0.1");
    account.Port = port;
    account.FromAddress = QStringLiteral("from@example.com");
    account.Username = QStringLiteral("user");
    account.Password = QStringLiteral("secret");
    account.Auth = options & 1;
    account.AuthAuto = options & 2;
    account.AuthLogin = options & 4;
    account.AuthPlain = options & 8;
    account.AuthCRAM_MD5 = options & 16;
    account.SSL = options & 32;
    account.UTF8 = options & 64;
    account.Do8Bit = options & 128;
    return account;
}

class ScriptedServer : public QObject
{
public:
    explicit ScriptedServer(const QList<QByteArray> &script) : FScript(script)
    {
        connect(&FServer, &QTcpServer::newConnection, this, &ScriptedServer::accept);
        FServer.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return FServer.serverPort(); }

private:
    void accept()
    {
        QTcpSocket *socket = FServer.nextPendingConnection();
        if (!socket || FSocket) {
            delete socket;
            return;
        }
        FSocket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = FSocket->readAll();
            for (qsizetype i = bytes.count('\n'); i > 0; --i)
                next();
        });
        next();
    }
    void next()
    {
        if (FNext < FScript.size())
            FSocket->write(FScript[FNext++]);
        else
            FSocket->disconnectFromHost();
    }

    QTcpServer FServer;
    QTcpSocket *FSocket = nullptr;
    QList<QByteArray> FScript;
    qsizetype FNext = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static SmtpTranscript transcript(ExePath(QStringLiteral("SendMail.log")));
    if (!transcript.isOpen())
        transcript.open();

    ScriptedServer server(FuzzBytes(data + 1, size - 1).split('\0'));
    SmtpSettings settings;
    settings.connectLimitMs = 1000;
    settings.replyLimitMs = 250;
    SmtpClient client(settings, &transcript);
    QEventLoop loop;
    QObject::connect(&client, &SmtpClient::closed, &loop, &QEventLoop::quit);
    // An accepted mail keeps the session up: end it, as the sender does at program end.
    QObject::connect(&client, &SmtpClient::sendFinished, &client, [&client](const MailFailure &failure) {
        if (failure.text.isEmpty())
            client.quit();
    });
    SmtpMail mail;
    mail.recipients = {QStringLiteral("to@example.com"), QStringLiteral("cc@example.com")};
    mail.message = QByteArray("Subject: fuzz\r\n\r\n.line\r\n\r\nbody\r\n");
    client.send(ScriptAccount(data[0], server.port()), mail);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}
