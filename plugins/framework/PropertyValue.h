#pragma once

#include <QString>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

class QColor;

// Reading effect property values. They come from project files, which a user may have edited or a
// disk damaged, so a value may be missing, of the wrong type or out of range: a kernel must never
// receive a number that turns its colours into infinities or NaN.
namespace PropertyValue {

// The value as a number limited to minimum..maximum; fallback when it is missing, not a number or
// not finite.
double number(const QVariant &value, double fallback, double minimum, double maximum);

// A colour value {"r", "g", "b", "a"} as stored; fallback's 0..255 components when it is missing or
// not a map.
QVariantMap colorMap(const QVariant &value, const QColor &fallback);

// The value paired with a choice's text; fallback for any other text.
template <typename Value>
Value choice(const QString &text, std::initializer_list<std::pair<const char *, Value>> choices, Value fallback)
{
    for (const std::pair<const char *, Value> &known : choices) {
        if (text == QLatin1String(known.first))
            return known.second;
    }
    return fallback;
}

} // namespace PropertyValue
