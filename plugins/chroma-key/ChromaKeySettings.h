#pragma once

#include <QString>
#include <QVariantMap>

#include <array>

struct EffectParams;

// The chroma key's property values as the passes use them. Values come from project files, which
// may be damaged or edited by hand: every number is limited to its control's range (a missing or
// unreadable one is the control's default), so no pass divides by zero or raises to an infinite
// power. Switches and choices read as Qt converts them; a missing one is false or empty.
class ChromaKeySettings
{
public:
    explicit ChromaKeySettings(const EffectParams &effect);

    // The tab: 0 basic (and any unknown text), 1 "refine-key", 2 "spill-suppression".
    enum Section { Basic = 0, RefineKey = 1, SpillSuppression = 2 };
    // 0 manual (and any unknown text), 1 "autoLow", 2 "autoMid", 3 "autoHigh".
    enum Method { Manual = 0, AutoLow = 1, AutoMid = 2, AutoHigh = 3 };
    // What the render shows: the three-level status, the grey matte, or the keyed result.
    enum ViewMode { Status = 0, Matte = 1, Result = 2 };

    // The number property by name, limited to its control's range.
    float number(const char *name) const;
    bool flag(const char *name) const;
    QString choice(const char *name) const;
    // A colour property's "r", "g", "b" divided by 255 (display-encoded units); missing components
    // read as 0.
    std::array<float, 3> encodedColor(const char *name) const;
    bool hasValue(const char *name) const;
    QVariantMap colorMap(const char *name) const;

    Section section() const;
    Method method() const;
    // The status and matte views apply on the "refine-key" tab only; everywhere else the result.
    ViewMode viewMode() const;

    // The white point from "whitePoint", each component at least 0.001 and divided by the largest;
    // white when the property is absent.
    std::array<float, 3> whitePoint() const;

private:
    QVariantMap m_values;
};
