#pragma once
#include "feed/telegramsplitter.h"

#include <QObject>
#include <QStringList>

class Feeder;
class QSocketNotifier;

// File modes: each FILE is one telegram; "-" is a stream of telegrams on standard
// input, read from the event loop as it comes (so a sink that waits for its reader is
// served meanwhile), each taken as soon as its root element closes.
class FileSource : public QObject
{
    Q_OBJECT
public:
    FileSource(const QStringList &files, Feeder &feeder, QObject *parent = nullptr);

    // Goes through the files; `ended` follows the last.
    void start();

signals:
    void ended();

private:
    void readInput();
    void takePieces(bool atEnd);

    QStringList m_files;
    Feeder &m_feeder;
    TelegramSplitter m_splitter;
    int m_number = 0;
    QSocketNotifier *m_input = nullptr;
};

// One file, one telegram (also used for the files of a watched folder).
void FeedFile(Feeder &feeder, const QString &path);
