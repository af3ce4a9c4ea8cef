#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Typed values out of one object of a service's JSON message. The first thing wrong is
// kept as one line that names the key by its path ("issue.serial"); later reads then
// give empty values. Texts come cleaned (CleanText).
class JsonFields
{
public:
    enum Need { Required, Optional };

    // The message's top object, or nothing with the reason in *error.
    static std::optional<JsonFields> parse(const QByteArray &bytes, QString *error);

    JsonFields(QJsonObject object, QString *error, QString path = QString());

    // Whether the key is there with a value other than null.
    bool has(const char *key) const;
    QString text(const char *key, Need need = Required) const;
    std::optional<double> number(const char *key, Need need = Required) const;
    // Missing (when optional) or null reads as false.
    bool flag(const char *key, Need need = Optional) const;
    // A report number, sent as text or as a whole number.
    QString serial(const char *key) const;
    // A Japan time "yyyy/MM/dd HH:mm:ss" in the telegrams' form "2024-07-19T21:11:29+09:00".
    QString japanTime(const char *key, Need need = Required) const;
    // Missing (when optional) or null reads as an empty object.
    JsonFields object(const char *key, Need need = Required) const;
    // The objects of an array; missing (when optional) or null reads as none.
    QList<JsonFields> objects(const char *key, Need need = Required) const;

    bool failed() const { return !m_error->isEmpty(); }
    // Fails with `why` about `key` unless something failed before.
    void fail(const char *key, const QString &why) const;

private:
    // The value when present with the type wanted; else Undefined, failing when it matters.
    QJsonValue value(const char *key, Need need, QJsonValue::Type type) const;
    QString name(const QString &key) const;

    QJsonObject m_object;
    QString *m_error;
    QString m_path;
};
