#pragma once

#include "ui/widgets/GradientSlider.h"

#include <QVariantList>

class DoubleSpinBox;
class QGridLayout;
class QVBoxLayout;
class QWidget;

// What the linear and radial gradient editors share: their stop list format and the form pieces
// both put together the same way.
class GradientEditorSupport
{
public:
    // "stops" of a gradient value: position and 8-bit "r", "g", "b", "a" per stop, in bar order.
    static QVariantList stopsToList(const QList<GradientSlider::Stop> &stops);
    static QList<GradientSlider::Stop> stopsFromList(const QVariantList &list);

    // The bar on top of the editor and a grid under it; the layout's margins are 0.
    static GradientSlider *buildBar(QWidget *editor, QVBoxLayout **layout, QGridLayout **grid);
    // A percentage input: prefix, "%" suffix, -9999..9999 with the editors' scrub steps.
    static DoubleSpinBox *percentInput(QWidget *parent, const char *name, const QString &prefix,
                                       const QString &toolTip);
};
