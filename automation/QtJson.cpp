#include "automation/QtJson.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

QVariant qtJsonFromValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // toVariant() keeps integers apart from fractions as far as the parser could tell.
        const QVariant number = value.toVariant();
        if (number.type() == QVariant::LongLong) {
            const qlonglong n = number.toLongLong();
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return int(n);
            return n;
        }
        return value.toDouble();
    }
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue &item : array)
            list.append(qtJsonFromValue(item));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), qtJsonFromValue(it.value()));
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QVariant();
}

void qtJsonWriteString(const QString &text, QByteArray &out)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control characters are not allowed raw inside a JSON string; a client
            // parser would reject the whole reply.
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

bool qtJsonWrite(const QVariant &value, QByteArray &out)
{
    if (!value.isValid()) {
        out += "null";
        return true;
    }
    const int type = value.userType();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        out += "[ ";
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ", ";
            if (!qtJsonWrite(list.at(i), out))
                return false;
        }
        out += " ]";
        return true;
    }
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        out += "{ ";
        bool first = true;
        auto writePair = [&](const QString &key, const QVariant &item) {
            if (!first)
                out += ", ";
            first = false;
            qtJsonWriteString(key, out);
            out += " : ";
            return qtJsonWrite(item, out);
        };
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                if (!writePair(it.key(), it.value()))
                    return false;
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.begin(); it != hash.end(); ++it)
                if (!writePair(it.key(), it.value()))
                    return false;
        }
        out += " }";
        return true;
    }
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        qtJsonWriteString(value.toString(), out);
        return true;
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        QByteArray text = QByteArray::number(number, 'g', 6);
        if (!text.contains('.') && !text.contains('e'))
            text += ".0";
        out += text;
        return true;
    }
    if (type == QMetaType::Bool) {
        out += value.toBool() ? "true" : "false";
        return true;
    }
    if (type == QMetaType::QColor) {
        qtJsonWriteString(value.value<QColor>().name(QColor::HexRgb), out);
        return true;
    }
    if (type == QMetaType::ULongLong) {
        out += QByteArray::number(value.toULongLong());
        return true;
    }
    if (value.canConvert<qlonglong>()) {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (ok) {
            out += QByteArray::number(number);
            return true;
        }
    }
    if (type == QMetaType::QDateTime) {
        qtJsonWriteString(value.toDateTime().toString(Qt::TextDate), out);
        return true;
    }
    if (type == QMetaType::QDate) {
        qtJsonWriteString(value.toDate().toString(Qt::TextDate), out);
        return true;
    }
    if (value.canConvert<QString>()) {
        qtJsonWriteString(value.toString(), out);
        return true;
    }
    return false;
}

} // namespace

namespace QtJson {

QVariant parse(const QByteArray &json, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    *ok = error.error == QJsonParseError::NoError;
    if (!*ok)
        return QVariant();
    if (document.isObject())
        return qtJsonFromValue(document.object());
    if (document.isArray())
        return qtJsonFromValue(document.array());
    return QVariant();
}

QByteArray serialize(const QVariant &value, bool *ok)
{
    QByteArray out;
    *ok = qtJsonWrite(value, out);
    if (!*ok)
        out.clear();
    return out;
}

} // namespace QtJson
