#pragma once
#include "platform/uniquefd.h"

#include <QObject>
#include <QString>

class Feeder;
class QSocketNotifier;

// --watch DIR: each file that is closed after writing in DIR, or moved into it, is one
// telegram. Files present at start are left alone, names not ending in ".xml" are
// ignored, and files that arrive together are taken in name order.
class WatchSource : public QObject
{
    Q_OBJECT
public:
    WatchSource(const QString &dir, Feeder &feeder, QObject *parent = nullptr);

    // False, with a line on standard error, when the folder cannot be watched.
    bool start();

signals:
    // The folder went away (or could no longer be watched): nothing more will come.
    void ended();

private:
    void readEvents();

    QString m_dir;
    Feeder &m_feeder;
    UniqueFd m_fd;
    QSocketNotifier *m_notifier = nullptr;
};
