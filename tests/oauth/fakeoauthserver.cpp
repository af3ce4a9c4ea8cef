/*
 * Runs a Python token endpoint as a child process and lets the tests steer it through files in a
 * private temporary folder. configure() merges changes into the settings kept in memory and writes
 * them all to config.json in that folder. start() writes those settings first, launches the script
 * with the folder's path and reads the port from the script's first output line. requests() reads
 * events.jsonl from the same folder, and url() builds loopback addresses from the port, so both
 * make sense only after start() has succeeded.
 */
#include "fakeoauthserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

FakeOAuthServer::FakeOAuthServer()
    : FConfig{{"client_id", ClientId},
              {"client_secret", ClientSecret},
              {"refresh_token", RefreshToken},
              {"rotate", ""},
              {"access_prefix", AccessPrefix},
              {"expires_in", 3600},
              {"fail_status", 0},
              {"device_script", QJsonArray{"ok"}},
              {"wrong_state", false}}
{
    // stderr goes straight to the test's own stderr, so stdout carries only what start() reads.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

FakeOAuthServer::~FakeOAuthServer()
{
    // The process is killed, and the destructor waits up to 5 s for it to exit.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

bool FakeOAuthServer::start()
{
    // The file has to exist with the defaults before the script first reads it.
    configure({});
    FProcess.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TEST_FAKEOAUTH), FDir.path()});
    // One 20 s budget covers every wait below; each waitForReadyRead gets only the time that
    // remains.
    QDeadlineTimer deadline(20000);
    while (!FProcess.canReadLine()) {
        if (deadline.hasExpired() || !FProcess.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    const QByteArray line = FProcess.readLine().trimmed();
    // A line such as PORT 40123 gives 40123. Any other line, or a number that does not parse,
    // gives 0, and start() then returns false.
    FPort = line.startsWith("PORT ") ? quint16(line.mid(5).toUInt()) : 0;
    return FPort != 0;
}

void FakeOAuthServer::configure(const QJsonObject &changes)
{
    // Keys from earlier calls stay unless changes overrides them, so each call needs to name only
    // what differs.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        FConfig.insert(it.key(), it.value());
    QFile file(FDir.filePath(QStringLiteral("config.json.new")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(FConfig).toJson()) < 0)
        qFatal("cannot write the token endpoint's settings");
    file.close();
    // Replaced whole, so that the server never reads half a file.
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(FDir.filePath(QStringLiteral("config.json"))).constData()) != 0)
        qFatal("cannot replace the token endpoint's settings");
}

QString FakeOAuthServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

// Without the events file the result is empty. Each line is one JSON event, and only events for
// path are kept, as their form fields with the event's time added.
QList<QJsonObject> FakeOAuthServer::requests(const QString &path) const
{
    QList<QJsonObject> found;
    QFile file(FDir.filePath(QStringLiteral("events.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return found;
    while (!file.atEnd()) {
        const QJsonObject event = QJsonDocument::fromJson(file.readLine()).object();
        if (event.value(QLatin1String("path")).toString() == path) {
            QJsonObject form = event.value(QLatin1String("form")).toObject();
            form.insert(QStringLiteral("time"), event.value(QLatin1String("time")));
            found.append(form);
        }
    }
    return found;
}

// These values are in milliseconds.
OAuthSettings FakeOAuthServer::quickSettings()
{
    OAuthSettings s;
    s.requestLimitMs = 5000;
    s.commandLimitMs = 1500;
    s.signInLimitMs = 20000;
    s.pollUnitMs = 20;
    return s;
}
