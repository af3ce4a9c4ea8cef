#pragma once
#include <QByteArray>

// Cuts a byte stream of telegrams written one after another into single telegrams.
// A telegram ends where its root element closes; blanks, line ends, XML declarations
// and comments between telegrams are skipped (a declaration right before a telegram
// stays with it, so its encoding still applies). Anything else between telegrams, up
// to the next "<", is handed out as a piece of its own for the reader to refuse.
// An XML declaration or a Report start tag can only begin a telegram: one met inside
// another telegram (or inside a declaration or comment) ends that one there, cut off,
// so a sender that broke off mid-telegram holds up nothing after it.
// Scanning goes on from where the last call stopped, so a stream costs time in
// proportion to its length whatever the sizes of its reads.
class TelegramSplitter
{
public:
    void addData(const QByteArray &bytes);
    // The next complete piece, if one is complete yet.
    bool next(QByteArray *piece);
    // At the end of the stream: what is left (an unfinished telegram), if anything.
    bool finish(QByteArray *piece);

private:
    enum class Markup { None, Tag, EndTag, Comment, CData, Instruction };
    enum class Opening { NeedMore, Declaration, Root, Tag, EndTag, Comment, CData, Instruction };
    Opening opening(qsizetype at) const;
    bool skipBlanks();
    void open(Opening what);
    bool scanMarkup();
    bool closes();
    qsizetype pieceStart() const;
    QByteArray take(qsizetype end);

    QByteArray m_buffer;
    qsizetype m_pos = 0;          // scanning position
    qsizetype m_declaration = -1; // start of the declaration before the current telegram
    qsizetype m_start = -1;       // start of the current piece, -1 while in a gap
    qsizetype m_markup = -1;      // start of the markup m_pos is inside
    Markup m_in = Markup::None;
    char m_quote = 0;             // the quote of an attribute value m_pos is inside
    int m_depth = 0;
    bool m_junk = false;          // the current piece is text outside any telegram
};
