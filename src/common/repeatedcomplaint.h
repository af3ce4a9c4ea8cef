#pragma once
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <chrono>

// A complaint that a misbehaving peer can repeat at will (bad connections, a section
// header that keeps changing). The first is logged at once; after that at most one line
// per interval, with the latest text and how many came since the last line. What is still
// held back is told when the interval ends, or at the latest when the complaint goes.
class RepeatedComplaint
{
public:
    explicit RepeatedComplaint(QString label, std::chrono::milliseconds interval = std::chrono::minutes(1));
    ~RepeatedComplaint();
    RepeatedComplaint(const RepeatedComplaint &) = delete;
    RepeatedComplaint &operator=(const RepeatedComplaint &) = delete;

    void report(const QString &text);

private:
    void tell();

    const QString m_label;
    const std::chrono::milliseconds m_interval;
    QElapsedTimer m_sinceLine;  // invalid until the first line
    QTimer m_timer;
    QString m_latest;
    qint64 m_held = 0;
};
