/*
 * Drives an external Python script in three modes: "certs" makes certificates, "parse" turns a
 * stored message into JSON, and "serve" runs an SMTP server. start launches serve with a temporary
 * folder holding the event log and the password file, waits for a "PORT n" line on stdout, and
 * keeps that port. The query methods reread events.jsonl each time, one JSON object per line, and
 * filter it into commands, messages or a connection count. Because the server is given the
 * password file by path, setPassword can change the password while the server runs. The destructor
 * stops a process that is still running.
 */
#include "smtptestserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
const QString Script = QStringLiteral(TEST_SMTPD);

} // namespace

bool SmtpTestServer::makeCertificates(const QString &folder)
{
    // execute blocks until the script ends; only exit code 0 counts as success, so a script that
    // fails to start also gives false.
    return QProcess::execute(Python, {Script, QStringLiteral("certs"), folder}) == 0;
}

QList<QSslCertificate> SmtpTestServer::testCa(const QString &folder)
{
    return QSslCertificate::fromPath(folder + QStringLiteral("/ca.pem"));
}

quint16 SmtpTestServer::closedPort()
{
    // The listener closes when probe goes out of scope at return, so the port was free a moment
    // ago and nothing listens on it afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QJsonObject SmtpTestServer::parseMessageFile(const QString &path)
{
    QProcess parser;
    parser.start(Python, {Script, QStringLiteral("parse"), path});
    // A timeout or a nonzero exit gives an empty object rather than partial output.
    if (!parser.waitForFinished(20000) || parser.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(parser.readAllStandardOutput()).object();
}

SmtpTestServer::SmtpTestServer(const QString &certFolder)
    : FCertFolder(certFolder)
{
    // The script's stderr goes to the test's own stderr, which leaves stdout free for the PORT
    // line that start reads.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SmtpTestServer::~SmtpTestServer()
{
    if (FProcess.state() != QProcess::NotRunning) {
        // terminate is tried first, and kill only if the process has not ended within 5 s; the
        // second wait reaps the process after a kill.
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

void SmtpTestServer::setPassword(const QString &password)
{
    QFile file(FDir.filePath(QStringLiteral("password")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(password.toUtf8()) < 0)
        qFatal("cannot write the test server's password");
}

bool SmtpTestServer::start(const QStringList &switches)
{
    // Every start writes the fixed Password, which overrides any earlier setPassword call; tests
    // that want another password call setPassword after start.
    setPassword(QString::fromLatin1(Password));
    FProcess.start(Python, QStringList{Script, QStringLiteral("serve"), FCertFolder,
                                       FDir.filePath(QStringLiteral("events.jsonl")),
                                       QStringLiteral("--user"), QString::fromLatin1(User),
                                       QStringLiteral("--password-file"), FDir.filePath(QStringLiteral("password"))}
                               + switches);
    QDeadlineTimer deadline(20000);
    // Waits for one whole line. Each wait takes only what is left of the 20 s deadline, so slow
    // partial output cannot stretch it.
    while (!FProcess.canReadLine()) {
        if (deadline.hasExpired() || !FProcess.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    const QByteArray line = FProcess.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return false;
    // For example, "PORT 2525" gives mid(5) = "2525". A non-number gives 0, and start then reports
    // false.
    FPort = quint16(line.mid(5).toUInt());
    return FPort != 0;
}

QList<QJsonObject> SmtpTestServer::events() const
{
    QList<QJsonObject> events;
    QFile file(FDir.filePath(QStringLiteral("events.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return events;
    while (!file.atEnd()) {
        // Blank lines are skipped. A line that is not valid JSON still adds an empty object.
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    }
    return events;
}

QList<QJsonObject> SmtpTestServer::commandEvents() const
{
    QList<QJsonObject> commands;
    for (const QJsonObject &event : events()) {
        if (event.contains(QLatin1String("cmd")))
            commands.append(event);
    }
    return commands;
}

QStringList SmtpTestServer::commands() const
{
    QStringList commands;
    for (const QJsonObject &event : commandEvents()) {
        const QString cmd = event.value(QLatin1String("cmd")).toString();
        // Only AUTH keeps its argument, as in "AUTH PLAIN"; every other command is recorded as its
        // verb alone.
        commands.append(cmd == QLatin1String("AUTH")
                            ? cmd + QLatin1Char(' ') + event.value(QLatin1String("arg")).toString()
                            : cmd);
    }
    return commands;
}

QList<QJsonObject> SmtpTestServer::messages() const
{
    QList<QJsonObject> messages;
    for (const QJsonObject &event : events()) {
        if (event.contains(QLatin1String("message")))
            messages.append(event.value(QLatin1String("message")).toObject());
    }
    return messages;
}

int SmtpTestServer::connections() const
{
    int count = 0;
    for (const QJsonObject &event : events())
        count += event.contains(QLatin1String("connect"));
    return count;
}
