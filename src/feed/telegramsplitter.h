#pragma once
#include <QByteArray>

// Cuts a byte stream of telegrams written one after another into single telegrams.
// A telegram ends where its root element closes; blanks, line ends, XML declarations
// and comments between telegrams are skipped (a declaration right before a telegram
// stays with it, so its encoding still applies). Anything else between telegrams, up
// to the next "<", is handed out as a piece of its own for the reader to refuse.
class TelegramSplitter
{
public:
    void addData(const QByteArray &bytes);
    // The next complete piece, if one is complete yet.
    bool next(QByteArray *piece);
    // At the end of the stream: what is left (an unfinished telegram), if anything.
    bool finish(QByteArray *piece);

private:
    enum class Scan { Complete, NeedMore };
    Scan scanGap();
    Scan scanTelegram();
    QByteArray take(qsizetype end);

    QByteArray m_buffer;
    qsizetype m_pos = 0;          // scanning position
    qsizetype m_declaration = -1; // start of the declaration before the current telegram
    qsizetype m_start = -1;       // start of the current piece, -1 while in a gap
    int m_depth = 0;
    bool m_junk = false;          // the current piece is text outside any telegram
};
