#include "feed/telegramsplitter.h"

#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Position just after `terminator` searched from `from`, or -1 when it is not there yet.
qsizetype After(const QByteArray &buffer, qsizetype from, const char *terminator)
{
    const qsizetype at = buffer.indexOf(terminator, from);
    return at < 0 ? -1 : at + qsizetype(qstrlen(terminator));
}

// Position just after the '>' that closes the tag starting at `from`; quoted
// attribute values may hold '>'.
qsizetype AfterTag(const QByteArray &buffer, qsizetype from)
{
    char quote = 0;
    for (qsizetype i = from; i < buffer.size(); ++i) {
        const char c = buffer.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

bool StartsAt(const QByteArray &buffer, qsizetype at, const char *literal)
{
    const qsizetype n = qsizetype(qstrlen(literal));
    return buffer.size() - at >= n && std::memcmp(buffer.constData() + at, literal, size_t(n)) == 0;
}

// Whether the markup at `at` may still become a comment or a CDATA section once more
// bytes arrive.
bool Undecided(const QByteArray &buffer, qsizetype at)
{
    const qsizetype rest = buffer.size() - at;
    const auto prefixOf = [&](const char *literal) {
        return rest < qsizetype(qstrlen(literal)) && std::memcmp(buffer.constData() + at, literal, size_t(rest)) == 0;
    };
    return prefixOf("<!--") || prefixOf("<![CDATA[");
}

} // namespace

void TelegramSplitter::addData(const QByteArray &bytes)
{
    m_buffer += bytes;
}

bool TelegramSplitter::next(QByteArray *piece)
{
    for (;;) {
        if (m_start < 0 && scanGap() == Scan::NeedMore)
            return false;
        if (m_start < 0)
            continue;
        if (m_junk) {
            const qsizetype lt = m_buffer.indexOf('<', m_pos);
            if (lt < 0)
                return false;
            *piece = take(lt);
            return true;
        }
        if (scanTelegram() == Scan::NeedMore)
            return false;
        *piece = take(m_pos);
        return true;
    }
}

bool TelegramSplitter::finish(QByteArray *piece)
{
    const qsizetype from = m_start >= 0 ? m_start : (m_declaration >= 0 ? m_declaration : m_pos);
    const QByteArray rest = m_buffer.mid(from);
    *this = TelegramSplitter();
    if (rest.trimmed().isEmpty())
        return false;
    *piece = rest;
    return true;
}

// Skips what stands between telegrams (byte-order marks too); Complete once a piece has started.
TelegramSplitter::Scan TelegramSplitter::scanGap()
{
    static const QByteArray bom("\xEF\xBB\xBF");
    for (;;) {
        if (m_pos < m_buffer.size() && IsBlank(m_buffer.at(m_pos)))
            ++m_pos;
        else if (m_buffer.mid(m_pos, 3) == bom)
            m_pos += 3;
        else
            break;
    }
    if (m_pos >= m_buffer.size() || bom.startsWith(m_buffer.mid(m_pos, 3)))
        return Scan::NeedMore;
    if (m_buffer.at(m_pos) != '<') {
        m_start = m_pos;
        m_junk = true;
        m_declaration = -1;
        return Scan::Complete;
    }
    if (Undecided(m_buffer, m_pos) || m_pos + 1 >= m_buffer.size())
        return Scan::NeedMore;
    const QByteArray head = m_buffer.mid(m_pos, 4);
    if (head.startsWith("<?")) {
        const qsizetype end = After(m_buffer, m_pos, "?>");
        if (end < 0)
            return Scan::NeedMore;
        m_declaration = m_pos;
        m_pos = end;
        return Scan::Complete;
    }
    if (head == "<!--") {
        const qsizetype end = After(m_buffer, m_pos, "-->");
        if (end < 0)
            return Scan::NeedMore;
        m_pos = end;
        return Scan::Complete;
    }
    m_start = m_declaration >= 0 ? m_declaration : m_pos;
    m_depth = 0;
    return Scan::Complete;
}

// Follows the elements of the current telegram; Complete when its root has closed.
TelegramSplitter::Scan TelegramSplitter::scanTelegram()
{
    for (;;) {
        const qsizetype lt = m_buffer.indexOf('<', m_pos);
        if (lt < 0) {
            m_pos = m_buffer.size();
            return Scan::NeedMore;
        }
        m_pos = lt;
        if (lt + 1 >= m_buffer.size() || Undecided(m_buffer, lt))
            return Scan::NeedMore;
        const char kind = m_buffer.at(lt + 1);
        qsizetype end = -1;
        if (StartsAt(m_buffer, lt, "<!--"))
            end = After(m_buffer, lt, "-->");
        else if (StartsAt(m_buffer, lt, "<![CDATA["))
            end = After(m_buffer, lt, "]]>");
        else if (kind == '?')
            end = After(m_buffer, lt, "?>");
        else
            end = AfterTag(m_buffer, lt);
        if (end < 0)
            return Scan::NeedMore;
        m_pos = end;
        if (kind == '/') {
            if (--m_depth <= 0)
                return Scan::Complete;
        } else if (kind != '!' && kind != '?') {
            if (m_buffer.at(end - 2) != '/')
                ++m_depth;
            else if (m_depth == 0)
                return Scan::Complete;  // a root element without content
        }
    }
}

QByteArray TelegramSplitter::take(qsizetype end)
{
    const QByteArray piece = m_buffer.mid(m_start, end - m_start);
    m_buffer.remove(0, end);
    m_pos = 0;
    m_start = -1;
    m_declaration = -1;
    m_depth = 0;
    m_junk = false;
    return piece;
}
