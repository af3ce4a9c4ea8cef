/*
 * Turns addressing failures into lines for the user and remembers which earthquake and reason
 * pairs were logged, so each is said once until Restart.
 */
#include "unmailednotes.h"

QString UnaddressedReason(TAddressing why)
{
    switch (why) {
    case TAddressing::NoAccount:
        return QStringLiteral("送信するアカウントがありません");
    case TAddressing::NoRecipient:
        return QStringLiteral("送信先がありません");
    case TAddressing::OnlySender:
        return QStringLiteral("送信先が送信者と同じアドレスだけです");
    case TAddressing::Addressed:
    case TAddressing::Unread:  // a failure to read has its own error line
        break;
    }
    return QString();
}

QString TUnmailedNotes::Note(const QString &eventId, TAddressing why)
{
    const QString text = UnaddressedReason(why);
    // Keyed by the pair, so the same earthquake can still get a line for a different reason.
    if (text.isEmpty() || FSaid.contains(eventId, why))
        return QString();
    FSaid.insert(eventId, why);
    return text;
}

void TUnmailedNotes::Restart()
{
    FSaid.clear();
}
