/*
 * Reads a JMA XML early-warning telegram into a Telegram in one streaming pass. PathTree turns the
 * fixed element paths of KnownPaths into numbered nodes. Reader keeps the node of each open
 * element, so each element's node is found from its parent's in one lookup; it stores cleaned text
 * at each known end tag and gathers the forecast-area codes. ReadTelegram bounds size and depth,
 * rejects a foreign root, and checks the title, EventID and Serial after the pass.
 */
#include "feed/telegramreader.h"
#include "feed/textvalue.h"

#include <QHash>
#include <QPair>
#include <QXmlStreamReader>

namespace {

// Elements are matched by namespace and local name; the namespaces get one letter each
// so that a path reads like "r:Report/h:Head/h:EventID".
QChar NamespaceLetter(QStringView uri)
{
    if (uri == u"http://xml.kishou.go.jp/jmaxml1/")
        return QLatin1Char('r');
    if (uri == u"http://xml.kishou.go.jp/jmaxml1/informationBasis1/")
        return QLatin1Char('h');
    if (uri == u"http://xml.kishou.go.jp/jmaxml1/body/seismology1/")
        return QLatin1Char('b');
    if (uri == u"http://xml.kishou.go.jp/jmaxml1/elementBasis1/")
        return QLatin1Char('e');
    // An unknown namespace gives '?', which no path uses, so such elements and everything below
    // them are ignored.
    return QLatin1Char('?');
}

const QString Root = QStringLiteral("r:Report");
const QString Earthquake = QStringLiteral("r:Report/b:Body/b:Earthquake");
const QString Hypocenter = Earthquake + QStringLiteral("/b:Hypocenter");
const QString Forecast = QStringLiteral("r:Report/b:Body/b:Intensity/b:Forecast");
const QString ForecastArea = Forecast + QStringLiteral("/b:Pref/b:Area");

// Real telegrams are under 100 KB and about ten elements deep.
constexpr qsizetype LargestTelegram = 1 << 20;
constexpr int DeepestElement = 64;

// The paths of the elements the reader looks at, as a tree of steps ("h:Head"): each open
// element is one node of it, found from its parent's node, or -1 when nothing under it
// is wanted. So every element costs the same whatever its depth.
class PathTree
{
public:
    static constexpr int Top = 0;  // above the root
    static constexpr int None = -1;

    int add(const QString &path)
    {
        int node = Top;
        for (const QString &step : path.split(QLatin1Char('/'))) {
            const int known = child(node, step);
            // New nodes are numbered from 1 in order of creation, so they never collide with Top
            // (0) or None. The first path added makes "r:Report" node 1, and later paths reuse
            // that node.
            node = known != None ? known : m_children.insert({node, step}, m_children.size() + 1).value();
        }
        return node;
    }

    int child(int node, const QString &step) const { return m_children.value({node, step}, None); }

private:
    QHash<QPair<int, QString>, int> m_children;
};

struct KnownPaths
{
    // Members are initialised in declaration order, so tree must stay first; each add also
    // registers the steps of its path.
    PathTree tree;
    int root = tree.add(Root);
    int forecastArea = tree.add(ForecastArea);
    int epicenter = tree.add(Hypocenter + QStringLiteral("/b:Accuracy/b:Epicenter"));
    int coordinate = tree.add(Hypocenter + QStringLiteral("/b:Area/e:Coordinate"));
    int areaCode = tree.add(ForecastArea + QStringLiteral("/b:Code"));
    int kindCode = tree.add(ForecastArea + QStringLiteral("/b:Category/b:Kind/b:Code"));
    // Maps each node whose cleaned text goes straight into one Telegram field to a pointer to that
    // member.
    QHash<int, QString Telegram::*> fields = {
        {tree.add(Root + QStringLiteral("/r:Control/r:Title")), &Telegram::ControlTitle},
        {tree.add(Root + QStringLiteral("/r:Control/r:Status")), &Telegram::Status},
        {tree.add(Root + QStringLiteral("/h:Head/h:Title")), &Telegram::HeadTitle},
        {tree.add(Root + QStringLiteral("/h:Head/h:ReportDateTime")), &Telegram::ReportDateTime},
        {tree.add(Root + QStringLiteral("/h:Head/h:EventID")), &Telegram::EventID},
        {tree.add(Root + QStringLiteral("/h:Head/h:InfoType")), &Telegram::InfoType},
        {tree.add(Root + QStringLiteral("/h:Head/h:Serial")), &Telegram::Serial},
        {tree.add(Earthquake + QStringLiteral("/b:OriginTime")), &Telegram::OriginTime},
        {tree.add(Earthquake + QStringLiteral("/b:ArrivalTime")), &Telegram::ArrivalTime},
        {tree.add(Earthquake + QStringLiteral("/b:Condition")), &Telegram::Condition},
        {tree.add(Hypocenter + QStringLiteral("/b:Area/b:Name")), &Telegram::HypocenterName},
        {tree.add(Hypocenter + QStringLiteral("/b:Area/b:Code")), &Telegram::HypocenterCode},
        {tree.add(Earthquake + QStringLiteral("/e:Magnitude")), &Telegram::Magnitude},
        {tree.add(Forecast + QStringLiteral("/b:ForecastInt/b:From")), &Telegram::ForecastFrom},
        {tree.add(Root + QStringLiteral("/b:Body/b:NextAdvisory")), &Telegram::NextAdvisory},
    };
};

const KnownPaths &Known()
{
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe.
    static const KnownPaths paths;
    return paths;
}

class Reader
{
public:
    explicit Reader(Telegram *telegram) : m_t(telegram) {}

    void start(const QXmlStreamReader &xml)
    {
        const KnownPaths &known = Known();
        const int parent = m_nodes.isEmpty() ? PathTree::Top : m_nodes.constLast();
        int node = PathTree::None;
        // Under an ignored element every child is ignored too, without a lookup.
        if (parent != PathTree::None)
            node = known.tree.child(parent, NamespaceLetter(xml.namespaceUri()) + QLatin1Char(':') + xml.name().toString());
        m_nodes.append(node);
        // Text is reset at every start and end tag, so each known leaf stores only its own text.
        m_text.clear();
        if (node == PathTree::None)
            return;
        // Starting an area resets its codes, so one area's codes never carry over to the next.
        if (node == known.forecastArea) {
            m_areaCode.clear();
            m_kindCode.clear();
        } else if (node == known.epicenter) {
            // The rank attribute can only be read at the start tag.
            m_t->EpicenterRank = CleanText(xml.attributes().value(QStringLiteral("rank")).toString());
        }
    }

    // Text may arrive in several Characters events, so it is appended.
    void text(QStringView text) { m_text += text; }

    void end()
    {
        // Stored before the node is popped, while the last node still names the closing element.
        if (m_nodes.constLast() != PathTree::None)
            store(m_nodes.constLast(), CleanText(m_text));
        m_text.clear();
        m_nodes.removeLast();
    }

    int depth() const { return int(m_nodes.size()); }
    // True only for a first element that is not r:Report; nested elements never count.
    bool atForeignRoot() const { return m_nodes.size() == 1 && m_nodes.constFirst() != Known().root; }

private:
    void store(int node, const QString &value)
    {
        const KnownPaths &known = Known();
        if (const auto field = known.fields.constFind(node); field != known.fields.cend()) {
            m_t->*field.value() = value;
        } else if (node == known.coordinate) {
            // Later Coordinate elements are read but ignored.
            if (!m_coordinateSeen)
                m_t->Coordinate = value;
            m_coordinateSeen = true;
        } else if (node == known.areaCode) {
            m_areaCode = value;
        } else if (node == known.kindCode) {
            m_kindCode = value;
        } else if (node == known.forecastArea && m_kindCode.startsWith(QLatin1Char('1')) && !m_areaCode.isEmpty()) {
            // At the end of an Area, its code is listed only when the kind code begins with "1"
            // and an area code is present; a kind code "00" leaves the area out.
            m_t->WarningAreas.append(m_areaCode);
        }
    }

    Telegram *m_t;
    QList<int> m_nodes;  // node of each open element
    QString m_text;
    QString m_areaCode;
    QString m_kindCode;
    bool m_coordinateSeen = false;
};

QString Located(const QXmlStreamReader &xml)
{
    return QStringLiteral("%1 (line %2, column %3)").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber());
}

} // namespace

QString ReadTelegram(const QByteArray &bytes, Telegram *telegram)
{
    // Size is checked before any parsing, so an oversized input is never parsed.
    if (bytes.size() > LargestTelegram)
        return QStringLiteral("larger than 1 MiB");
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("empty");
    *telegram = Telegram();
    Reader reader(telegram);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            reader.start(xml);
            // start has already pushed the new element, so depth counts it; a 65th level stops the
            // read.
            if (reader.depth() > DeepestElement)
                return QStringLiteral("nested deeper than %1 elements").arg(DeepestElement);
            // Checked at the first element only, which is the document root.
            if (reader.atForeignRoot())
                return QStringLiteral("not an early-warning telegram: the document is a {%1}%2")
                    .arg(xml.namespaceUri(), xml.name());
            break;
        case QXmlStreamReader::Characters:
            reader.text(xml.text());
            break;
        case QXmlStreamReader::EndElement:
            reader.end();
            break;
        default:
            break;
        }
    }
    // Reported with line and column by Located.
    if (xml.hasError())
        return QStringLiteral("not XML: ") + Located(xml);
    // The title test comes after the pass because title() can only choose once both titles have
    // been read.
    if (!telegram->isEarlyWarning())
        return QStringLiteral("not an early-warning telegram: its title is \"%1\"").arg(telegram->title());
    if (telegram->EventID.isEmpty())
        return QStringLiteral("no EventID");
    if (telegram->Serial.isEmpty())
        return QStringLiteral("no Serial");
    return QString();
}
