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
        return Enum(enumeration(object, key, QMetaEnum::fromType<Enum>(), int(fallback)));
    }
    // The same, for an enumeration given by its meta data.
    static int enumeration(const QJsonObject &object, const QString &key, const QMetaEnum &meta, int fallback);

    static void warnRefused(const QString &key, const QJsonValue &value);
};

} // namespace Project
