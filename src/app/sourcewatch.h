#pragma once
#include <QObject>
#include <QTimer>

// Whether the relay's own sources reach it. Trouble begins once every ticked source has been
// without a connection for the alarm time, and ends as soon as one connects or none is
// ticked. Nothing runs while a source is connected.
class TSourceWatch : public QObject
{
    Q_OBJECT
public:
    explicit TSourceWatch(QObject *parent = nullptr);

    // wanted: a source is ticked; connected: one of them is connected now.
    void Update(bool wanted, bool connected, int alarmSeconds);
    bool Trouble() const { return FTrouble; }

signals:
    void troubleChanged();

private:
    void SetTrouble(bool trouble);

    QTimer FAlarm;
    bool FTrouble = false;
};
