#include "companionsender.h"

#include "platform/companionmessages.h"

namespace {

// The list's own limits: 31 entries, texts packed after the header in 32768 bytes.
constexpr int maxEntries = 31;
constexpr qint64 sectionBytes = 32768;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

TMMFileStringList &CompanionSender::list()
{
    if (!m_list) {
        m_list = std::make_unique<TMMFileStringList>(true, false);
        m_list->Init();
    }
    return *m_list;
}

bool CompanionSender::fits(const QString &line)
{
    const int count = list().Count();
    if (count >= maxEntries)
        return false;
    qint64 used = TMMF_FAT::Bytes;
    for (int i = 0; i < count; ++i)
        used += 2 * qint64(list().GetString(i).size());
    return used + 2 * qint64(line.size()) <= sectionBytes;
}

bool CompanionSender::store(const QString &line, QString *error)
{
    if (!fits(line))
        return fail(error, list().Count() >= maxEntries
                               ? QStringLiteral("not stored: the live section already holds %1 entries").arg(maxEntries)
                               : QStringLiteral("not stored: the line does not fit into the live section"));
    const int before = list().Count();
    list().Add(line);
    if (list().Count() != before + 1)
        return fail(error, QStringLiteral("not stored: the live section cannot be written"));
    return true;
}

bool CompanionSender::send(const QString &line, QString *error)
{
    if (line.isEmpty())
        return true;
    if (TMMF_FAT::Bytes + 2 * qint64(line.size()) > sectionBytes)
        return fail(error, QStringLiteral("not stored: the line is longer than the live section holds"));
    // The program has read every entry by now: each Received was acknowledged after its pass.
    if (!fits(line) && !startSeries(error))
        return false;
    return store(line, error) && post(CompanionMessage::Received, 0, 0, error);
}

bool CompanionSender::startSeries(QString *error)
{
    list().Clear();
    return post(CompanionMessage::MMF_Init, 0, 0, error);
}

bool CompanionSender::post(quint32 message, qint32 wParam, qint32 lParam, QString *error)
{
    if (!m_channel.isOpen() && !m_channel.open(error))
        return false;
    return m_channel.write(CompanionRecord{message, wParam, lParam}, error)
        && m_channel.waitAcknowledged(AcknowledgmentWaitMs, error);
}
