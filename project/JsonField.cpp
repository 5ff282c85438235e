/*
 * Reads values out of JSON objects and checks them before use. A missing key quietly gives the
 * fallback, while a refused value gives it with a logged warning. The fallback itself is not
 * checked against the range.
 */
#include "project/JsonField.h"

#include "app/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace Project {

double JsonField::number(const QJsonObject &object, const QString &key, double fallback, double minimum, double maximum)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    // Written as a comparison that fails for NaN, which also stands for "no number".
    if (!(number >= minimum && number <= maximum) || !std::isfinite(number)) {
        warnRefused(key, value);
        return fallback;
    }
    return number;
}

int JsonField::integer(const QJsonObject &object, const QString &key, int fallback, int minimum, int maximum)
{
    // The range is tested before rounding, so with a maximum of 10 a value of 10.4 is refused; 2.5
    // rounds to 3.
    return int(std::lround(number(object, key, fallback, minimum, maximum)));
}

int JsonField::enumeration(const QJsonObject &object, const QString &key, const QMetaEnum &meta, int fallback)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    // Stays false for a value that is no text, so the 0 given for it below is not taken for a
    // match.
    bool known = false;
    const QByteArray text = value.toString().toLatin1();
    const int result = value.isString() ? (meta.isFlag() ? meta.keysToValue(text.constData(), &known)
                                                         : meta.keyToValue(text.constData(), &known))
                                        : 0;
    if (!known) {
        warnRefused(key, value);
        return fallback;
    }
    return result;
}

void JsonField::warnRefused(const QString &key, const QJsonValue &value)
{
    // QJsonDocument holds an array or an object, so a bare value is wrapped first: the text abc is
    // logged as ["abc"].
    const QJsonArray wrapped{value};
    LOG_WARNING("project") << QStringLiteral("Project file value of") << key << QStringLiteral("is unusable, the default is taken:")
                           << QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
}

} // namespace Project
