#pragma once
#include "common/mailoutcome.h"

#include <QObject>
#include <QString>
#include <optional>

// What the tray icon tells beyond the program's name: whether mail can go out, whether the
// relay's own sources reach it, and the last mail or login check that went through. Each
// condition is in trouble until its cause ends, and each trouble is told once in a tray
// message.
class TTrayState : public QObject
{
    Q_OBJECT
public:
    explicit TTrayState(const QString &title, QObject *parent = nullptr);

    void Delivery(const DeliveryEvent &event);
    // The sources' trouble as its tooltip line; empty: none.
    void Sources(const QString &line);

    bool Warning() const { return !FDelivery.isEmpty() || !FSources.isEmpty(); }
    // The troubles' lines, or empty.
    QString WarningText() const;
    QString ToolTip() const;

signals:
    // Warning() or ToolTip() changed.
    void changed();
    // A trouble began: a tray message, once for it.
    void message(const QString &text);

private:
    void SetTrouble(QString &condition, const QString &line);

    const QString FTitle;
    // Failing accounts with their line, the newest last; a success of an account removes it.
    QList<std::pair<QString, QString>> FFailing;
    QString FDelivery;  // the delivery's trouble line
    QString FSources;   // the sources' trouble line
    std::optional<DeliveryEvent> FLastSuccess;
};
