#include "feed/telegramsplitter.h"

#include <QByteArrayView>

#include <cstring>
#include <utility>

namespace {

// A start tag name longer than this is no Report, whatever its prefix.
const qsizetype LongestRootName = 64;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum class Match { No, Yes, Maybe };

// Whether `literal` stands at `at`; Maybe while the buffer ends before that is known.
Match MatchAt(const QByteArray &buffer, qsizetype at, QByteArrayView literal)
{
    const qsizetype n = qMin(buffer.size() - at, literal.size());
    if (std::memcmp(buffer.constData() + at, literal.data(), size_t(n)) != 0)
        return Match::No;
    return n == literal.size() ? Match::Yes : Match::Maybe;
}

} // namespace

void TelegramSplitter::addData(const QByteArray &bytes)
{
    m_buffer += bytes;
}

// What the '<' at `at` opens, looking at a few bytes after it only.
TelegramSplitter::Opening TelegramSplitter::opening(qsizetype at) const
{
    if (m_buffer.size() - at < 2)
        return Opening::NeedMore;
    switch (m_buffer.at(at + 1)) {
    case '?':
        switch (MatchAt(m_buffer, at, "<?xml")) {
        case Match::Maybe:
            return Opening::NeedMore;
        case Match::No:
            return Opening::Instruction;
        case Match::Yes:
            if (at + 5 >= m_buffer.size())
                return Opening::NeedMore;
            return IsBlank(m_buffer.at(at + 5)) ? Opening::Declaration : Opening::Instruction;
        }
        break;
    case '!': {
        const Match comment = MatchAt(m_buffer, at, "<!--");
        const Match cdata = MatchAt(m_buffer, at, "<![CDATA[");
        if (comment == Match::Maybe || cdata == Match::Maybe)
            return Opening::NeedMore;
        return comment == Match::Yes ? Opening::Comment : cdata == Match::Yes ? Opening::CData : Opening::Tag;
    }
    case '/':
        return Opening::EndTag;
    default:
        break;
    }
    qsizetype local = at + 1;
    qsizetype i = at + 1;
    for (; i < m_buffer.size() && i - at <= LongestRootName; ++i) {
        const char c = m_buffer.at(i);
        if (IsBlank(c) || c == '>' || c == '/' || c == '<')
            break;
        if (c == ':')
            local = i + 1;
    }
    if (i - at > LongestRootName)
        return Opening::Tag;
    if (i >= m_buffer.size())
        return Opening::NeedMore;
    const char after = m_buffer.at(i);
    const bool root = QByteArrayView(m_buffer.constData() + local, i - local) == "Report" && after != '<';
    return root ? Opening::Root : Opening::Tag;
}

// Skips blanks and byte-order marks between telegrams; false while more bytes are needed.
bool TelegramSplitter::skipBlanks()
{
    for (;;) {
        if (m_pos < m_buffer.size() && IsBlank(m_buffer.at(m_pos)))
            ++m_pos;
        else if (MatchAt(m_buffer, m_pos, "\xEF\xBB\xBF") == Match::Yes)
            m_pos += 3;
        else
            return m_pos < m_buffer.size() && MatchAt(m_buffer, m_pos, "\xEF\xBB\xBF") == Match::No;
    }
}

// Enters the markup opened at m_pos.
void TelegramSplitter::open(Opening what)
{
    m_markup = m_pos;
    switch (what) {
    case Opening::Declaration:
    case Opening::Instruction:
        m_in = Markup::Instruction;
        m_pos += 2;
        break;
    case Opening::Comment:
        m_in = Markup::Comment;
        m_pos += 4;
        break;
    case Opening::CData:
        m_in = Markup::CData;
        m_pos += 9;
        break;
    case Opening::EndTag:
        m_in = Markup::EndTag;
        m_pos += 2;
        break;
    default:
        m_in = Markup::Tag;
        m_pos += 1;
        break;
    }
}

// Goes on through the markup m_pos is inside. True when it has closed (m_pos just after
// it); false with m_pos at the end of the buffer, or at a '<' that begins a telegram
// or cannot be told yet.
bool TelegramSplitter::scanMarkup()
{
    for (; m_pos < m_buffer.size(); ++m_pos) {
        const char c = m_buffer.at(m_pos);
        const qsizetype inside = m_pos - m_markup;
        if (c == '<') {
            const Opening what = opening(m_pos);
            if (what == Opening::NeedMore || what == Opening::Declaration || what == Opening::Root)
                return false;
        } else if (m_in == Markup::Tag || m_in == Markup::EndTag) {
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                break;
            }
        } else if (c == '>') {
            const char before = m_buffer.at(m_pos - 1);
            if ((m_in == Markup::Comment && inside >= 6 && before == '-' && m_buffer.at(m_pos - 2) == '-')
                || (m_in == Markup::CData && inside >= 11 && before == ']' && m_buffer.at(m_pos - 2) == ']')
                || (m_in == Markup::Instruction && inside >= 3 && before == '?'))
                break;
        }
    }
    if (m_pos >= m_buffer.size())
        return false;
    ++m_pos;
    return true;
}

bool TelegramSplitter::next(QByteArray *piece)
{
    for (;;) {
        if (m_junk) {
            const qsizetype lt = m_buffer.indexOf('<', m_pos);
            m_pos = lt < 0 ? m_buffer.size() : lt;
            if (lt < 0)
                return false;
            *piece = take(lt);
            return true;
        }
        if (m_in != Markup::None) {
            if (!scanMarkup()) {
                if (m_pos >= m_buffer.size() || opening(m_pos) == Opening::NeedMore)
                    return false;
                m_start = pieceStart();  // cut off by the telegram that begins here
                *piece = take(m_pos);
                return true;
            }
            const Markup closed = std::exchange(m_in, Markup::None);
            if (m_start < 0)
                continue;
            const bool complete = closed == Markup::EndTag ? --m_depth <= 0 : closed == Markup::Tag && closes();
            if (complete) {
                *piece = take(m_pos);
                return true;
            }
            continue;
        }
        if (m_start < 0) {
            if (!skipBlanks())
                return false;
            if (m_buffer.at(m_pos) != '<') {
                m_start = m_pos;
                m_junk = true;
                m_declaration = -1;
                continue;
            }
        } else {
            const qsizetype lt = m_buffer.indexOf('<', m_pos);
            m_pos = lt < 0 ? m_buffer.size() : lt;
            if (lt < 0)
                return false;
        }
        const Opening what = opening(m_pos);
        if (what == Opening::NeedMore)
            return false;
        if (m_start >= 0 && (what == Opening::Declaration || what == Opening::Root)) {
            *piece = take(m_pos);
            return true;
        }
        if (m_start < 0 && (what == Opening::Declaration || what == Opening::Instruction))
            m_declaration = m_pos;
        else if (m_start < 0 && what != Opening::Comment)
            m_start = m_declaration >= 0 ? m_declaration : m_pos;
        open(what);
    }
}

// Whether the start tag that just closed at m_pos ends the telegram: a root without
// content does; any other element opens a level.
bool TelegramSplitter::closes()
{
    if (m_buffer.at(m_markup + 1) == '!')
        return false;
    if (m_buffer.at(m_pos - 2) != '/') {
        ++m_depth;
        return false;
    }
    return m_depth == 0;
}

bool TelegramSplitter::finish(QByteArray *piece)
{
    const QByteArray rest = m_buffer.mid(pieceStart());
    *this = TelegramSplitter();
    if (rest.trimmed().isEmpty())
        return false;
    *piece = rest;
    return true;
}

// Where the piece under way starts: the telegram, else its declaration, else the
// markup between telegrams m_pos is inside.
qsizetype TelegramSplitter::pieceStart() const
{
    if (m_start >= 0)
        return m_start;
    if (m_declaration >= 0)
        return m_declaration;
    return m_in != Markup::None ? m_markup : m_pos;
}

QByteArray TelegramSplitter::take(qsizetype end)
{
    const QByteArray piece = m_buffer.mid(m_start, end - m_start);
    QByteArray rest = m_buffer.mid(end);
    *this = TelegramSplitter();
    m_buffer = std::move(rest);
    return piece;
}
