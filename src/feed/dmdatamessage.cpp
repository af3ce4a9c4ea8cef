/*
 * Turns one WebSocket text frame into a DmdataMessage: the JSON "type" picks the kind, and a data
 * frame's body is decoded and, when gzip, inflated under a size cap before it is kept as the
 * telegram. When the frame or its body is unusable, What stays Bad and Text says why, so callers
 * look at What first and at Text for the reason.
 */
#include "feed/dmdatamessage.h"
#include "feed/gunzip.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A JSON value that may be a string or a number, as text.
QString Text(const QJsonValue &value)
{
    // Numbers are written without a fraction, so an id sent as 42 or as "42" reads the same; any
    // other type, or a missing key, gives empty text.
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

void ReadBody(const QJsonObject &object, DmdataMessage &message)
{
    const QString encoding = object.value(QLatin1String("encoding")).toString();
    const QString compression = object.value(QLatin1String("compression")).toString();
    // Latin-1 is enough for Base64 text; the utf-8 branch reads the body again as UTF-8 so that
    // other characters are kept.
    const QByteArray body = object.value(QLatin1String("body")).toString().toLatin1();
    QByteArray raw;
    if (encoding == QLatin1String("base64")) {
        // With AbortOnBase64DecodingErrors a stray character fails the frame instead of being
        // skipped.
        const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            message.Text = QStringLiteral("data %1: body is not base64").arg(message.Id);
            return;
        }
        raw = *decoded;
    } else if (encoding == QLatin1String("utf-8")) {
        raw = object.value(QLatin1String("body")).toString().toUtf8();
    } else {
        message.Text = QStringLiteral("data %1: unknown encoding \"%2\"").arg(message.Id, encoding);
        return;
    }
    if (compression == QLatin1String("gzip")) {
        // The cap is on the inflated size, so a small compressed body cannot grow past
        // LargestTelegram.
        Inflated inflated = Gunzip(raw, LargestTelegram);
        if (!inflated.Error.isEmpty()) {
            message.Text = QStringLiteral("data %1: %2").arg(message.Id, inflated.Error);
            return;
        }
        raw = std::move(inflated.Bytes);
    } else if (!compression.isEmpty()) {
        message.Text = QStringLiteral("data %1: unknown compression \"%2\"").arg(message.Id, compression);
        return;
    } else if (raw.size() > LargestTelegram) {
        message.Text = QStringLiteral("data %1: body over %2 bytes refused").arg(message.Id).arg(LargestTelegram);
        return;
    }
    // What becomes Data only after every check passes; each early return leaves it Bad with Text
    // set.
    message.What = DmdataMessage::Data;
    message.Xml = std::move(raw);
}

} // namespace

DmdataMessage ReadDmdataMessage(const QByteArray &frame)
{
    DmdataMessage message;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
    if (!document.isObject()) {
        // fromJson reports no error for valid JSON that is an array, hence the two texts.
        message.Text = error.error == QJsonParseError::NoError ? QStringLiteral("frame is no JSON object")
                                                               : QStringLiteral("frame is not JSON: ") + error.errorString();
        return message;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QLatin1String("type")).toString();
    if (type == QLatin1String("ping") || type == QLatin1String("pong")) {
        message.What = type == QLatin1String("ping") ? DmdataMessage::Ping : DmdataMessage::Pong;
        message.PingId = Text(object.value(QLatin1String("pingId")));
    } else if (type == QLatin1String("start")) {
        message.What = DmdataMessage::Start;
        message.SocketId = Text(object.value(QLatin1String("socketId")));
    } else if (type == QLatin1String("error")) {
        message.What = DmdataMessage::Error;
        message.Text = QStringLiteral("code %1: %2")
                           .arg(Text(object.value(QLatin1String("code"))), object.value(QLatin1String("error")).toString());
        // A missing or non-boolean "close" reads as false.
        message.Close = object.value(QLatin1String("close")).toBool();
    } else if (type == QLatin1String("data")) {
        message.Id = object.value(QLatin1String("id")).toString();
        // When the head does not mark the body as XML, the frame is still Data, but its body is
        // not read and Xml stays empty.
        if (!object.value(QLatin1String("head")).toObject().value(QLatin1String("xml")).toBool()) {
            message.What = DmdataMessage::Data;
            return message;
        }
        ReadBody(object, message);
    } else {
        message.What = DmdataMessage::Other;
    }
    return message;
}
