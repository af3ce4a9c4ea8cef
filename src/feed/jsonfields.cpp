/*
 * Reads typed fields out of a service's JSON with one shared error string. Each JsonFields holds
 * an object, a pointer to that string and its key path, and the readers got through object or
 * objects share the same pointer. Once the string is non-empty, reads that go through the checked
 * lookup return empty values, so a caller can read every field and check failed once at the end.
 * The text of the first fault is kept, naming the key by its dotted path.
 */
#include "feed/jsonfields.h"
#include "feed/textvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>

namespace {

QString TypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

bool WholeNumber(double value)
{
    // Staying under 1e15 keeps the value exact in a double and inside qint64; e.g. 12.0 passes,
    // while 12.5 and infinity do not.
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15;
}

} // namespace

std::optional<JsonFields> JsonFields::parse(const QByteArray &bytes, QString *error)
{
    // Blank input gets its own reason instead of the parser's.
    if (bytes.trimmed().isEmpty()) {
        *error = QStringLiteral("empty");
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 (at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    // Clearing the caller's string makes failed() false for the new reader; that string must
    // outlive the reader and its children, which keep the pointer.
    error->clear();
    return JsonFields(document.object(), error);
}

JsonFields::JsonFields(QJsonObject object, QString *error, QString path)
    : m_object(std::move(object)), m_error(error), m_path(std::move(path))
{
}

void JsonFields::fail(const char *key, const QString &why) const
{
    // Only the first fault is written; e.g. a missing "serial" under "issue" gives "issue.serial"
    // is missing.
    if (!failed())
        *m_error = QStringLiteral("\"%1\" %2").arg(name(QString::fromLatin1(key)), why);
}

QString JsonFields::name(const QString &key) const
{
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

QJsonValue JsonFields::value(const char *key, Need need, QJsonValue::Type type) const
{
    if (failed())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue v = m_object.value(QLatin1String(key));
    // The type is compared first, and null counts as a wrong type, not as missing: an optional
    // text that is null fails as "is null, not text".
    if (v.type() == type)
        return v;
    if (v.isUndefined() && need == Optional)
        return v;
    if (v.isUndefined())
        fail(key, QStringLiteral("is missing"));
    else
        fail(key, QStringLiteral("is %1, not %2").arg(TypeName(v.type()), TypeName(type)));
    return QJsonValue(QJsonValue::Undefined);
}

bool JsonFields::has(const char *key) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

QString JsonFields::text(const char *key, Need need) const
{
    return CleanText(value(key, need, QJsonValue::String).toString());
}

std::optional<double> JsonFields::number(const char *key, Need need) const
{
    const QJsonValue v = value(key, need, QJsonValue::Double);
    if (v.isUndefined())
        return std::nullopt;
    return v.toDouble();
}

bool JsonFields::flag(const char *key, Need need) const
{
    // Null passes only when the key is optional; a required null fails as "is null, not a
    // boolean".
    if (need == Optional && m_object.value(QLatin1String(key)).isNull())
        return false;
    return value(key, need, QJsonValue::Bool).toBool();
}

QString JsonFields::serial(const char *key) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    // A number must be whole, e.g. 3 gives "3" and 3.5 fails; anything else goes through text as a
    // required key, so a missing serial fails.
    if (v.isDouble()) {
        if (WholeNumber(v.toDouble()))
            return QString::number(qint64(v.toDouble()));
        fail(key, QStringLiteral("is no whole number: %1").arg(v.toDouble()));
        return QString();
    }
    return text(key);
}

QString JsonFields::japanTime(const char *key, Need need) const
{
    const QString written = text(key, need);
    if (written.isEmpty())
        return QString();
    // Date and time apart, so that no local-time gap can void the moment.
    const QDate date = QDate::fromString(written.left(10), QStringLiteral("yyyy/MM/dd"));
    const QTime time = QTime::fromString(written.mid(10), QStringLiteral(" HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) {
        fail(key, QStringLiteral("is no time of the form yyyy/MM/dd HH:mm:ss: \"%1\"").arg(written));
        return QString();
    }
    // QTimeZone(9 * 3600) is a fixed offset, so the ISO text always ends in +09:00.
    return QDateTime(date, time, QTimeZone(9 * 3600)).toString(Qt::ISODate);
}

JsonFields JsonFields::object(const char *key, Need need) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    // A required null goes through value and fails as a wrong type; the child keeps the shared
    // error pointer and a path extended by the key.
    const bool none = v.isNull() && need == Optional;
    return JsonFields(none ? QJsonObject() : value(key, need, QJsonValue::Object).toObject(), m_error,
                      name(QString::fromLatin1(key)));
}

QList<JsonFields> JsonFields::objects(const char *key, Need need) const
{
    QList<JsonFields> list;
    if (m_object.value(QLatin1String(key)).isNull() && need == Optional)
        return list;
    const QJsonArray array = value(key, need, QJsonValue::Array).toArray();
    // The loop stops at the first fault. An element that is no object is written straight into the
    // error and left out, e.g. "points[2]" is text, not an object.
    for (qsizetype i = 0; i < array.size() && !failed(); ++i) {
        const QString path = name(QString::fromLatin1(key)) + QStringLiteral("[%1]").arg(i);
        if (array.at(i).isObject())
            list.append(JsonFields(array.at(i).toObject(), m_error, path));
        else
            *m_error = QStringLiteral("\"%1\" is %2, not an object").arg(path, TypeName(array.at(i).type()));
    }
    return list;
}
