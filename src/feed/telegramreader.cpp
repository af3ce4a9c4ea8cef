#include "feed/telegramreader.h"
#include "feed/textvalue.h"

#include <QHash>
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
    return QLatin1Char('?');
}

const QString Root = QStringLiteral("r:Report");
const QString Earthquake = QStringLiteral("r:Report/b:Body/b:Earthquake");
const QString Hypocenter = Earthquake + QStringLiteral("/b:Hypocenter");
const QString Forecast = QStringLiteral("r:Report/b:Body/b:Intensity/b:Forecast");
const QString ForecastArea = Forecast + QStringLiteral("/b:Pref/b:Area");
const QString Epicenter = Hypocenter + QStringLiteral("/b:Accuracy/b:Epicenter");

class Reader
{
public:
    explicit Reader(Telegram *telegram) : m_t(telegram) {}

    void start(const QXmlStreamReader &xml)
    {
        m_lengths.append(m_path.size());
        if (!m_path.isEmpty())
            m_path += QLatin1Char('/');
        m_path += NamespaceLetter(xml.namespaceUri());
        m_path += QLatin1Char(':');
        m_path += xml.name();
        m_text.clear();
        if (m_path == ForecastArea) {
            m_areaCode.clear();
            m_kindCode.clear();
        } else if (m_path == Epicenter) {
            m_t->EpicenterRank = CleanText(xml.attributes().value(QStringLiteral("rank")).toString());
        }
    }

    void text(QStringView text) { m_text += text; }

    void end()
    {
        store(m_path, CleanText(m_text));
        m_text.clear();
        m_path.truncate(m_lengths.takeLast());
    }

    bool atRoot() const { return m_lengths.size() == 1; }
    const QString &path() const { return m_path; }

private:
    void store(const QString &path, const QString &value)
    {
        static const QHash<QString, QString Telegram::*> fields = {
            {Root + QStringLiteral("/r:Control/r:Title"), &Telegram::ControlTitle},
            {Root + QStringLiteral("/r:Control/r:Status"), &Telegram::Status},
            {Root + QStringLiteral("/h:Head/h:Title"), &Telegram::HeadTitle},
            {Root + QStringLiteral("/h:Head/h:ReportDateTime"), &Telegram::ReportDateTime},
            {Root + QStringLiteral("/h:Head/h:EventID"), &Telegram::EventID},
            {Root + QStringLiteral("/h:Head/h:InfoType"), &Telegram::InfoType},
            {Root + QStringLiteral("/h:Head/h:Serial"), &Telegram::Serial},
            {Earthquake + QStringLiteral("/b:OriginTime"), &Telegram::OriginTime},
            {Earthquake + QStringLiteral("/b:ArrivalTime"), &Telegram::ArrivalTime},
            {Earthquake + QStringLiteral("/b:Condition"), &Telegram::Condition},
            {Hypocenter + QStringLiteral("/b:Area/b:Name"), &Telegram::HypocenterName},
            {Hypocenter + QStringLiteral("/b:Area/b:Code"), &Telegram::HypocenterCode},
            {Earthquake + QStringLiteral("/e:Magnitude"), &Telegram::Magnitude},
            {Forecast + QStringLiteral("/b:ForecastInt/b:From"), &Telegram::ForecastFrom},
            {Root + QStringLiteral("/b:Body/b:NextAdvisory"), &Telegram::NextAdvisory},
        };
        static const QString coordinate = Hypocenter + QStringLiteral("/b:Area/e:Coordinate");
        static const QString areaCode = ForecastArea + QStringLiteral("/b:Code");
        static const QString kindCode = ForecastArea + QStringLiteral("/b:Category/b:Kind/b:Code");

        if (const auto field = fields.constFind(path); field != fields.cend()) {
            m_t->*field.value() = value;
        } else if (path == coordinate) {
            if (!m_coordinateSeen)
                m_t->Coordinate = value;
            m_coordinateSeen = true;
        } else if (path == areaCode) {
            m_areaCode = value;
        } else if (path == kindCode) {
            m_kindCode = value;
        } else if (path == ForecastArea && m_kindCode.startsWith(QLatin1Char('1')) && !m_areaCode.isEmpty()) {
            m_t->WarningAreas.append(m_areaCode);
        }
    }

    Telegram *m_t;
    QString m_path;
    QList<qsizetype> m_lengths;  // length of m_path before each open element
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
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("empty");
    *telegram = Telegram();
    Reader reader(telegram);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            reader.start(xml);
            if (reader.atRoot() && reader.path() != Root)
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
    if (xml.hasError())
        return QStringLiteral("not XML: ") + Located(xml);
    if (!telegram->isEarlyWarning())
        return QStringLiteral("not an early-warning telegram: its title is \"%1\"").arg(telegram->title());
    if (telegram->EventID.isEmpty())
        return QStringLiteral("no EventID");
    if (telegram->Serial.isEmpty())
        return QStringLiteral("no Serial");
    return QString();
}
