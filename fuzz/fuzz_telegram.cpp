// A stream of telegrams on standard input, cut into pieces and each piece read. The first
// byte sets the read size; the pieces must not depend on it.
#include "fuzzsupport.h"

#include "feed/telegramreader.h"
#include "feed/telegramsplitter.h"

#include <QList>

namespace {

QList<QByteArray> Pieces(const QByteArray &stream, qsizetype chunk)
{
    TelegramSplitter splitter;
    QList<QByteArray> pieces;
    QByteArray piece;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        splitter.addData(stream.mid(at, chunk));
        while (splitter.next(&piece))
            pieces.append(piece);
    }
    if (splitter.finish(&piece))
        pieces.append(piece);
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray stream = FuzzBytes(data + 1, size - 1);
    const QList<QByteArray> pieces = Pieces(stream, 1 + data[0] % 16);
    FuzzCheck(pieces == Pieces(stream, stream.size() + 1), "the same pieces whatever the read size");
    qsizetype total = 0;
    for (const QByteArray &piece : pieces) {
        FuzzCheck(!piece.isEmpty() && stream.indexOf(piece) >= 0, "a piece out of the stream");
        total += piece.size();
        Telegram telegram;
        ReadTelegram(piece, &telegram);
    }
    FuzzCheck(total <= stream.size(), "pieces that do not overlap");
    return 0;
}
