#pragma once
#include "smtpclient.h"

#include "common/records.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

// Takes one queued mail per tick of its 200 ms timer and delivers it over SMTP, or writes
// it to the log page while LogInsteadOfSend is on. While a mail is in hand the timer is
// stopped and FBusy is on; the event loop keeps running during the delivery.
class TSendMail : public QObject
{
    Q_OBJECT
public:
    explicit TSendMail(TMailQueue &queue, QObject *parent = nullptr);
    ~TSendMail() override;

    // Tests shorten the limits and trust their own certificate authority.
    void setSmtpSettings(const SmtpSettings &settings);

    bool Busy() const { return FBusy; }

signals:
    // An entry has been handled and released; the sender takes the next one on a later tick.
    void entryReleased();

private:
    void OnTimer();
    bool SendMail();
    void OnConnected();
    void OnSendFinished(const QString &error);
    void OnClosed(const QString &quitError);
    void FinishMail(const QString &quitError);
    void Release();

    TMailQueue &MailQueue;
    QTimer Timer;
    SmtpSettings FSettings;
    std::unique_ptr<TMailContent> FEntry;  // the mail in hand
    SmtpTranscript *IdLogFile1 = nullptr;
    QPointer<SmtpClient> FClient;
    bool FBusy = false;
};
