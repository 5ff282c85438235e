/*
 * Turns the effect's loosely typed property map into the floats, switches, colours and enums that
 * the key is configured with. The constructor keeps its own copy of the values, and the getters
 * look them up by name on each call without caching. Numbers pass through one table of defaults
 * and ranges, while choice texts are mapped to enums with a fallback for unknown text. The colour
 * getters build on each other: whitePoint() normalises what encodedColor() reads from colorMap().
 */
#include "ChromaKeySettings.h"

#include "EffectParams.h"
#include "PropertyValue.h"

#include <algorithm>
#include <cstring>

namespace {

// The bounds are in the property's own units and number() does no scaling, so
// "spillReplacementBrightness" at its default reads 100, not 1.
struct ChromaKeyNumberDefinition {
    const char *name;
    double fallback;
    double minimum;
    double maximum;
};

// The number controls of the effect's metadata with their defaults and ranges.
const ChromaKeyNumberDefinition chromaKeyNumberDefinitions[] = {
    {"colorMatchBackgroundStrength", 15.0, 0.0, 100.0},
    {"lightWrapSize", 10.0, 0.0, 200.0},
    {"lightWrapOpacity", 50.0, 0.0, 100.0},
    {"keySensitivity", 1.0, 0.01, 5.0},
    {"hueRange", 0.5, 0.0, 1.0},
    {"shiftToPrimary", 0.0, 0.0, 100.0},
    {"gamma", 1.0, 0.01, 5.0},
    {"clipBackground", 0.0, 0.0, 1.0},
    {"clipForeground", 1.0, 0.0, 1.0},
    {"subtract", 0.0, 0.0, 100.0},
    {"recover", 0.0, 0.0, 10.0},
    {"edgeSmoothing", 0.0, 0.0, 10.0},
    {"spillSuppressionAmount", 100.0, 0.0, 100.0},
    {"spillSuppressionHueRange", 0.0, -100.0, 100.0},
    {"spillSuppressionHueShift", 0.0, -100.0, 100.0},
    {"spillSuppressionHueOffset", 0.0, -100.0, 100.0},
    {"spillReplacementBlurBackground", 50.0, 0.0, 200.0},
    {"spillReplacementBrightness", 100.0, 0.0, 100.0},
};

} // namespace

ChromaKeySettings::ChromaKeySettings(const EffectParams &effect)
    : m_values(effect.values)
{
}

// The name has to match a table entry exactly, including case. A stored "keySensitivity" of 0
// comes back as 0.01, which keeps it usable as a divisor.
float ChromaKeySettings::number(const char *name) const
{
    for (const ChromaKeyNumberDefinition &definition : chromaKeyNumberDefinitions) {
        if (std::strcmp(definition.name, name) == 0)
            return float(PropertyValue::number(m_values.value(QString::fromLatin1(name)), definition.fallback,
                                               definition.minimum, definition.maximum));
    }
    // Only the names above are numbers; asking for another is a programming error.
    Q_ASSERT_X(false, "ChromaKeySettings::number", name);
    // Reached in builds where Q_ASSERT_X compiles to nothing; the unknown name then reads as 0.
    return 0.0f;
}

bool ChromaKeySettings::flag(const char *name) const
{
    return m_values.value(QString::fromLatin1(name)).toBool();
}

QString ChromaKeySettings::choice(const char *name) const
{
    return m_values.value(QString::fromLatin1(name)).toString();
}

// Tests for the key alone, so a property stored with an invalid value still counts as present.
bool ChromaKeySettings::hasValue(const char *name) const
{
    return m_values.contains(QString::fromLatin1(name));
}

QVariantMap ChromaKeySettings::colorMap(const char *name) const
{
    return m_values.value(QString::fromLatin1(name)).toMap();
}

std::array<float, 3> ChromaKeySettings::encodedColor(const char *name) const
{
    const QVariantMap color = colorMap(name);
    const auto component = [&color](const char *key) {
        return float(PropertyValue::number(color.value(QString::fromLatin1(key)), 0.0, 0.0, 255.0) / 255.0);
    };
    return {component("r"), component("g"), component("b")};
}

ChromaKeySettings::Section ChromaKeySettings::section() const
{
    return PropertyValue::choice(choice("section"),
                                 {{"refine-key", RefineKey}, {"spill-suppression", SpillSuppression}}, Basic);
}

ChromaKeySettings::Method ChromaKeySettings::method() const
{
    return PropertyValue::choice(choice("method"), {{"autoLow", AutoLow}, {"autoMid", AutoMid}, {"autoHigh", AutoHigh}},
                                 Manual);
}

ChromaKeySettings::ViewMode ChromaKeySettings::viewMode() const
{
    if (section() != RefineKey)
        return Result;
    return PropertyValue::choice(choice("viewMode"), {{"status", Status}, {"matte", Matte}}, Result);
}

std::array<float, 3> ChromaKeySettings::whitePoint() const
{
    if (!hasValue("whitePoint"))
        return {1.0f, 1.0f, 1.0f};
    std::array<float, 3> white = encodedColor("whitePoint");
    // The floor has to come before the division: it keeps the largest component above 0, so black
    // ends up as 1, 1, 1. A stored 255, 204, 0 becomes 1, 0.8, 0.001.
    for (float &component : white)
        component = std::max(component, 0.001f);
    const float largest = std::max(white[0], std::max(white[1], white[2]));
    for (float &component : white)
        component /= largest;
    return white;
}
