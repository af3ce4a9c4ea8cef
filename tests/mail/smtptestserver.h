#pragma once
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>

// The Python SMTP server of these tests, one process per server.
class SmtpTestServer
{
public:
    static constexpr const char *User = "rumbla";
    static constexpr const char *Password = "s3cret-Pass";

    // Makes the test certificates once for all servers of the run.
    static bool makeCertificates(const QString &folder);
    static QList<QSslCertificate> testCa(const QString &folder);
    // What Python's email package reads from a stored message.
    static QJsonObject parseMessageFile(const QString &path);
    // A local port where nothing listens: a server that is down.
    static quint16 closedPort();

    explicit SmtpTestServer(const QString &certFolder);
    ~SmtpTestServer();

    // Starts the server with the given switches; false when it did not come up.
    bool start(const QStringList &switches = {});
    // The password the server takes from the next login on.
    void setPassword(const QString &password);
    quint16 port() const { return FPort; }

    QList<QJsonObject> events() const;
    QStringList commands() const;             // "EHLO", "AUTH PLAIN", "MAIL", ...
    QList<QJsonObject> commandEvents() const;
    QList<QJsonObject> messages() const;
    int connections() const;                  // connections the server has accepted

private:
    QString FCertFolder;
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
};
