#pragma once
#include "common/mailoutcome.h"

#include <QObject>
#include <QString>
#include <optional>

// What the tray icon tells beyond the program's name: whether mail can go out, and the
// last mail or login check that went through. A condition is in trouble from its first
// failure until a success clears it; each trouble is told once in a tray message.
class TTrayState : public QObject
{
    Q_OBJECT
public:
    explicit TTrayState(const QString &title, QObject *parent = nullptr);

    void Delivery(const DeliveryEvent &event);

    bool Warning() const { return !FDeliveryTrouble.isEmpty(); }
    QString ToolTip() const;

signals:
    // Warning() or ToolTip() changed.
    void changed();
    // A trouble began: a tray message, once for it.
    void message(const QString &text);

private:
    void SetDeliveryTrouble(const QString &line);

    const QString FTitle;
    // Failing accounts with their line, the newest last; a success of an account removes it.
    QList<std::pair<QString, QString>> FFailing;
    QString FDeliveryTrouble;
    std::optional<DeliveryEvent> FLastSuccess;
};
