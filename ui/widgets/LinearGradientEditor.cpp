/*
 * Edits the two end points of a linear gradient as four number fields over m_from and m_to. Typing
 * writes to those arrays and starts a change, which the end of editing finishes. Loading a map or
 * resetting a point goes the other way, through showPoints(), without signals from the fields.
 */
#include "ui/widgets/LinearGradientEditor.h"

#include "ui/widgets/DoubleSpinBox.h"

#include <QGridLayout>
#include <QLabel>

LinearGradientEditor::LinearGradientEditor(QWidget *parent)
    : GradientPropertyEditor(QStringLiteral("LinearGradientEditor"), parent)
{
    m_labelFrom = addPropertyLabel(tr("From"), "label_from", QStringLiteral("The point of the linear gradient’s leftmost color."));
    m_labelTo = addPropertyLabel(tr("To"), "label_to", QStringLiteral("The point of the linear gradient’s rightmost color."));
    m_fromX = percentInput("from_x", QStringLiteral("x"), QStringLiteral("The X point of the linear gradient’s leftmost color."));
    m_fromY = percentInput("from_y", QStringLiteral("y"), QStringLiteral("The Y point of the linear gradient’s leftmost color."));
    m_toX = percentInput("to_x", QStringLiteral("x"), QStringLiteral("The X point of the linear gradient’s rightmost color."));
    m_toY = percentInput("to_y", QStringLiteral("y"), QStringLiteral("The Y point of the linear gradient’s rightmost color."));
    grid()->addWidget(m_labelFrom, 0, 0);
    grid()->addWidget(m_fromX, 0, 1);
    grid()->addWidget(m_fromY, 0, 2);
    grid()->addWidget(m_labelTo, 1, 0);
    grid()->addWidget(m_toX, 1, 1);
    grid()->addWidget(m_toY, 1, 2);
    // Chains the fields in reading order, x before y and the first point before the second.
    setTabOrder(m_fromX, m_fromY);
    setTabOrder(m_fromY, m_toX);
    setTabOrder(m_toX, m_toY);

    // The two arrays run in parallel: entry i of one belongs to entry i of the other, here and in
    // showPoints().
    double *const fields[4] = {&m_from[0], &m_from[1], &m_to[0], &m_to[1]};
    DoubleSpinBox *const inputs[4] = {m_fromX, m_fromY, m_toX, m_toY};
    for (int i = 0; i < 4; ++i) {
        // The handler keeps a copy of this pointer, which leads into the editor's own arrays and
        // so stays valid as long as the editor, the context of the connection.
        double *field = fields[i];
        // Stored in single precision, as the on-canvas editor writes the same value.
        connect(inputs[i], &DoubleSpinBox::valueChanged, this, [this, field](double value) {
            *field = double(float(value));
            startChange();
        });
        connect(inputs[i], &DoubleSpinBox::editingFinished, this, &LinearGradientEditor::finishChange);
    }
}

LinearGradientEditor::~LinearGradientEditor() = default;

void LinearGradientEditor::showPoints()
{
    const double *const fields[4] = {&m_from[0], &m_from[1], &m_to[0], &m_to[1]};
    DoubleSpinBox *const inputs[4] = {m_fromX, m_fromY, m_toX, m_toY};
    for (int i = 0; i < 4; ++i) {
        // Without the block, showing a value would run the valueChanged handler, which rounds the
        // stored number to single precision and starts a change nobody made.
        const bool wasBlocked = inputs[i]->blockSignals(true);
        inputs[i]->setValue(*fields[i]);
        inputs[i]->blockSignals(wasBlocked);
    }
}

void LinearGradientEditor::showFormValues(const QVariantMap &map)
{
    // A missing point or coordinate reads as 0, so an empty map puts both points at 0, 0 and not
    // at the positions that resetInputsOf() uses.
    const QVariantMap from = map.value(QStringLiteral("from")).toMap();
    const QVariantMap to = map.value(QStringLiteral("to")).toMap();
    m_from[0] = from.value(QStringLiteral("x")).toDouble();
    m_from[1] = from.value(QStringLiteral("y")).toDouble();
    m_to[0] = to.value(QStringLiteral("x")).toDouble();
    m_to[1] = to.value(QStringLiteral("y")).toDouble();
    showPoints();
}

QVariantMap LinearGradientEditor::formValues() const
{
    // Has the same nested shape that showFormValues() reads, so the two must change together.
    return QVariantMap{{QStringLiteral("from"), QVariantMap{{QStringLiteral("x"), m_from[0]}, {QStringLiteral("y"), m_from[1]}}},
                       {QStringLiteral("to"), QVariantMap{{QStringLiteral("x"), m_to[0]}, {QStringLiteral("y"), m_to[1]}}}};
}

void LinearGradientEditor::resetInputsOf(QLabel *label)
{
    // A label other than the "From" one resets the second point. The two resets together give a
    // level line at half height, from 0, 50 to 100, 50.
    if (label == m_labelFrom) {
        m_from[0] = 0.0;
        m_from[1] = 50.0;
    } else {
        m_to[0] = 100.0;
        m_to[1] = 50.0;
    }
    // Refreshes the fields silently, so the reset itself starts no change here.
    showPoints();
}
