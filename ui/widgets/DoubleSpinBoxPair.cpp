/*
 * Joins two number fields into one widget and reports them as one value map. Setters reach the
 * left field, the right one or both through applyTo. A change in a field is passed on at once as
 * valueChanging; when a field finishes editing, handleFinished compares the current pair with the
 * last one it reported and emits valueChanged if they differ. The fields themselves hold the
 * numbers, so values() reads them afresh on each call.
 */
#include "ui/widgets/DoubleSpinBoxPair.h"

#include "ui/widgets/DoubleSpinBox.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVariant>

DoubleSpinBoxPair::DoubleSpinBoxPair(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setMargin(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    m_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));

    m_left = new DoubleSpinBox(this);
    m_left->setProperty("qaid", "left-spinner");
    m_left->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    m_layout->addWidget(m_left);
    m_right = new DoubleSpinBox(this);
    m_right->setProperty("qaid", "right-spinner");
    m_right->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    m_layout->addWidget(m_right);

    // Both fields share the same handlers, so a listener gets the whole pair whichever half was
    // edited.
    for (DoubleSpinBox *spinBox : {m_left, m_right}) {
        connect(spinBox, &DoubleSpinBox::valueChanged, this, [this]() { emit valueChanging(values()); });
        connect(spinBox, &DoubleSpinBox::editingFinished, this, &DoubleSpinBoxPair::handleFinished);
    }
}

// Runs apply before returning, left field first, which is why the setters' lambdas may capture
// their string arguments by reference.
template <typename Apply>
void DoubleSpinBoxPair::applyTo(Side side, Apply apply)
{
    if (side == BOTH || side == LEFT)
        apply(m_left);
    if (side == BOTH || side == RIGHT)
        apply(m_right);
}

// m_lastFinalValue starts as an empty map, so the first finish is reported whatever the numbers.
// Once {1, 2} has been reported, finishing again at {1, 2} stays silent.
void DoubleSpinBoxPair::handleFinished()
{
    const QVariantMap v = values();
    if (v != m_lastFinalValue) {
        m_lastFinalValue = v;
        emit valueChanged(v);
    }
}

void DoubleSpinBoxPair::setMinimum(double minimum, Side side)
{
    applyTo(side, [minimum](DoubleSpinBox *s) { s->setMinimum(minimum); });
}

void DoubleSpinBoxPair::setMaximum(double maximum, Side side)
{
    applyTo(side, [maximum](DoubleSpinBox *s) { s->setMaximum(maximum); });
}

void DoubleSpinBoxPair::setSingleStep(double step, Side side)
{
    applyTo(side, [step](DoubleSpinBox *s) { s->setSingleStep(step); });
}

void DoubleSpinBoxPair::setDecimals(int decimals, Side side)
{
    applyTo(side, [decimals](DoubleSpinBox *s) { s->setDecimals(decimals); });
}

void DoubleSpinBoxPair::setSmallStep(double step, Side side)
{
    applyTo(side, [step](DoubleSpinBox *s) { s->setSmallStep(step); });
}

void DoubleSpinBoxPair::setBigStep(double step, Side side)
{
    applyTo(side, [step](DoubleSpinBox *s) { s->setBigStep(step); });
}

void DoubleSpinBoxPair::setSmartStep(double step, Side side)
{
    applyTo(side, [step](DoubleSpinBox *s) { s->setSmartStep(step); });
}

void DoubleSpinBoxPair::setPrefix(const QString &prefix, Side side)
{
    applyTo(side, [&prefix](DoubleSpinBox *s) { s->setPrefix(prefix); });
}

void DoubleSpinBoxPair::setSuffix(const QString &suffix, Side side)
{
    applyTo(side, [&suffix](DoubleSpinBox *s) { s->setSuffix(suffix); });
}

// Unit and suffix share one place in the field, so the one set last is shown.
void DoubleSpinBoxPair::setUnit(const QString &unit, Side side)
{
    setSuffix(unit, side);
}

void DoubleSpinBoxPair::setToolTip(const QString &toolTip, Side side)
{
    applyTo(side, [&toolTip](DoubleSpinBox *s) { s->setToolTip(toolTip); });
}

void DoubleSpinBoxPair::setValue(double value, Side side)
{
    if (side == BOTH) {
        // Loading both halves reports one change, the right one's.
        {
            // With the left field silent, a pair going from {1, 2} to 5 is not announced as the
            // half-loaded {5, 2}. The inner scope lifts the block again before the right field is
            // set.
            const QSignalBlocker blocker(m_left);
            m_left->setValue(value);
        }
        m_right->setValue(value);
        return;
    }
    applyTo(side, [value](DoubleSpinBox *s) { s->setValue(value); });
}

QVariantMap DoubleSpinBoxPair::values() const
{
    return {{QStringLiteral("left"), m_left->value()}, {QStringLiteral("right"), m_right->value()}};
}

QList<DoubleSpinBox *> DoubleSpinBoxPair::inputWidgets() const
{
    return {m_left, m_right};
}

void DoubleSpinBoxPair::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Has the layout read both fields' size hints again after the resize.
    m_left->updateGeometry();
    m_right->updateGeometry();
}
