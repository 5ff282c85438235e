#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Control types of effect properties, numbered as the "uiType" table of the identity constants.
enum class EffectPropertyType : int {
    Invalid = 0,
    Separator = 1,
    Tabs = 2,
    Checkbox = 3,
    Dropdown = 4,
    NumberSlider = 5,
    NumberPair = 6,
    Number = 7,
    Angle = 8,
    ColorPickerWell = 9,
    ColorExplorerButton = 10,
    GradientEditorLinear = 11,
    GradientEditorRadial = 12,
    SaturationEditor = 13,
    ToneColoringEditor = 14,
    ColorSelector = 15,
    CurvesEditor = 16,
    LevelsEditor = 17,
    BlendMode = 18,
    QuadEditor = 19,
    OpenGLView = 20,
    FilePicker = 21,
};

// One property an effect plug-in declares in its "ui" metadata: its definition and, once the
// effect exists, the value it currently holds. Copies are snapshots.
struct EffectPropertyInfo
{
    QString name;
    QString label;
    QString tooltip;
    int uiType = int(EffectPropertyType::Invalid);
    QVariantMap uiConfig;
    bool visible = false;
    QVariant value;
    QVariant defaultValue;
    bool watchIsActive = false;
};

Q_DECLARE_METATYPE(EffectPropertyInfo)

namespace Project {
namespace Effects {

// The "uiType" name of a control type number; "invalid" for a number the table lacks.
QString uiTypeName(int type);
double variantToDouble(const QVariant &value);
// Digits after the binary fraction is written out in decimal steps; used to check that a
// property's range settings fit its "decimals". Values that are not finite or do not fit a
// 32-bit integer give 0.
int fractionalDigits(double value);

} // namespace Effects
} // namespace Project
