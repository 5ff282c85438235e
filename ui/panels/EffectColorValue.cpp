/*
 * Converts a colour to the map kept in an effect's properties and back. RGB and alpha are always
 * written; the HSV entries come on top only for a colour in HSV form, and their "h" decides how
 * the map is read back.
 */
#include "ui/panels/EffectColorValue.h"

QVariantMap colorToVariantMap(const QColor &color)
{
    QVariantMap map;
    if (color.spec() == QColor::Hsv) {
        map.insert(QStringLiteral("h"), color.hsvHue());
        map.insert(QStringLiteral("s"), color.hsvSaturation());
        map.insert(QStringLiteral("v"), color.value());
    }
    map.insert(QStringLiteral("r"), color.red());
    map.insert(QStringLiteral("g"), color.green());
    map.insert(QStringLiteral("b"), color.blue());
    map.insert(QStringLiteral("a"), color.alpha());
    return map;
}

QColor variantMapToColor(const QVariantMap &map)
{
    // Stored values come from project files and presets: out-of-range numbers are clamped rather
    // than giving an invalid colour.
    auto channel = [&map](const char *key) { return qBound(0, map.value(QLatin1String(key)).toInt(), 255); };
    const int alpha = map.contains(QStringLiteral("a")) ? channel("a") : 255;
    // Hue may be -1, Qt's value for a colour without hue; 400 becomes 359.
    if (map.contains(QStringLiteral("h")))
        return QColor::fromHsv(qBound(-1, map.value(QStringLiteral("h")).toInt(), 359), channel("s"), channel("v"), alpha);
    return QColor(channel("r"), channel("g"), channel("b"), alpha);
}
