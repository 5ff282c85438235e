#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaEnum>
#include <QString>

#include <limits>

namespace Project {

// Values of a project file, which may be damaged or written by hand: each comes back finite,
// within its property's range and of its enumeration's set, or as the given fallback with a
// warning that names the key.
class JsonField
{
public:
    // A number in [minimum, maximum]; fallback when the value is missing (silently) or is no
    // number, not finite or out of range (with a warning).
    static double number(const QJsonObject &object, const QString &key, double fallback,
                         double minimum = -std::numeric_limits<double>::max(),
                         double maximum = std::numeric_limits<double>::max());
    // A whole number in [minimum, maximum], by the same rules.
    static int integer(const QJsonObject &object, const QString &key, int fallback, int minimum, int maximum);

    // The enumeration value of a key's text ("BlendMode_Normal"), or of flag texts joined by
    // "|"; fallback for a missing, ill-typed or unknown key.
    template <typename Enum>
    static Enum enumeration(const QJsonObject &object, const QString &key, Enum fallback)
    {
        const QMetaEnum meta = QMetaEnum::fromType<Enum>();
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return fallback;
        bool known = false;
        const QByteArray text = value.toString().toLatin1();
        const int result = value.isString() ? (meta.isFlag() ? meta.keysToValue(text.constData(), &known)
                                                             : meta.keyToValue(text.constData(), &known))
                                            : 0;
        if (!known) {
            warnRefused(key, value);
            return fallback;
        }
        return Enum(result);
    }

    static void warnRefused(const QString &key, const QJsonValue &value);
};

} // namespace Project
