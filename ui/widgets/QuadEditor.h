/*
 * Declares the editor's interface: setters that take a corner and a side, map-based access to the
 * numbers, and signals for live, final and reset requests. Corner doubles as the index into the
 * label and pair arrays, which ties its values to their size.
 */
#pragma once

#include "ui/widgets/DoubleSpinBoxPair.h"

#include <QVariantMap>
#include <QWidget>

class QGridLayout;
class QLabel;

// The four corners of a quadrilateral, one DoubleSpinBoxPair each, exchanged as
// {"topLeft", "topRight", "bottomLeft", "bottomRight"} of pair values.
class QuadEditor : public QWidget
{
    Q_OBJECT

public:
    // The four corners must stay 0 to 3, as they index the arrays; ALL lies outside them and is
    // accepted by the property setters but not by widget() or setCornerValues().
    enum Corner { TOP_LEFT = 0, TOP_RIGHT = 1, BOTTOM_LEFT = 2, BOTTOM_RIGHT = 3, ALL = 4 };

    explicit QuadEditor(QWidget *parent = nullptr);

    void setMinimum(double minimum, Corner corner, DoubleSpinBoxPair::Side side);
    void setMaximum(double maximum, Corner corner, DoubleSpinBoxPair::Side side);
    void setSingleStep(double step, Corner corner, DoubleSpinBoxPair::Side side);
    void setDecimals(int decimals, Corner corner, DoubleSpinBoxPair::Side side);
    void setSmallStep(double step, Corner corner, DoubleSpinBoxPair::Side side);
    void setBigStep(double step, Corner corner, DoubleSpinBoxPair::Side side);
    void setSmartStep(double step, Corner corner, DoubleSpinBoxPair::Side side);
    void setPrefix(const QString &prefix, Corner corner, DoubleSpinBoxPair::Side side);
    void setSuffix(const QString &suffix, Corner corner, DoubleSpinBoxPair::Side side);
    void setUnit(const QString &unit, Corner corner, DoubleSpinBoxPair::Side side);
    // Hides QWidget::setToolTip, so the editor's own tooltip needs a qualified call.
    void setToolTip(const QString &toolTip, Corner corner, DoubleSpinBoxPair::Side side);

    DoubleSpinBoxPair *widget(Corner corner) const;
    void setCornerValues(const QVariantMap &value, Corner corner);
    void setValues(const QVariantMap &value);
    QVariantMap values() const;
    QList<DoubleSpinBox *> inputWidgets() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void valuesChanging(const QVariantMap &value);
    void valuesChanged(const QVariantMap &value);
    // Carries the corner's map key, such as "topLeft", not its enum value.
    void resetValue(const QString &corner);

private:
    template <typename Apply>
    void applyTo(Corner corner, Apply apply);

    QGridLayout *m_layout;
    QLabel *m_labels[4];
    DoubleSpinBoxPair *m_pairs[4];
    // The map valuesChanged last carried. It starts empty, which no four-corner map equals, so the
    // first final change is announced.
    QVariantMap m_lastFinalValue;
};
