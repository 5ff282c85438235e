/*
 * Fills the grid of the gradient property editor with inputs for centre, size and rotation, and
 * translates between them and a map. showFormValues writes the map into the inputs silently, and
 * formValues reads the same keys back, so the two must change together. User edits run through
 * startChange while a value moves and finishChange when it settles, both taken from the base
 * class.
 */
#include "ui/widgets/RadialGradientEditor.h"

#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/RotationDialSpinBox.h"

#include <QGridLayout>
#include <QLabel>

RadialGradientEditor::RadialGradientEditor(QWidget *parent)
    : GradientPropertyEditor(QStringLiteral("RadialGradientEditor"), parent)
{
    m_labelCenter = addPropertyLabel(tr("Center"), "label_center", QStringLiteral("The position of the radial gradient."));
    m_labelSize = addPropertyLabel(tr("Size"), "label_size", QStringLiteral("The size of the radial gradient."));
    m_labelRotation = addPropertyLabel(tr("Rotation"), "label_rotation", QStringLiteral("The rotation of the radial gradient."));
    m_centerX = percentInput("center_x", QStringLiteral("x"), QStringLiteral("The X position of the radial gradient."));
    m_centerY = percentInput("center_y", QStringLiteral("y"), QStringLiteral("The Y position of the radial gradient."));
    m_width = percentInput("size_width", QStringLiteral("w"), QStringLiteral("The width of the radial gradient."));
    m_height = percentInput("size_height", QStringLiteral("h"), QStringLiteral("The height of the radial gradient."));
    m_rotation = new RotationDialSpinBox(this);
    m_rotation->setObjectName(QStringLiteral("rotation"));
    m_rotation->setMaximum(360);
    m_rotation->setToolTip(QStringLiteral("The rotation of the radial gradient."));
    grid()->addWidget(m_labelCenter, 0, 0);
    grid()->addWidget(m_centerX, 0, 2);
    grid()->addWidget(m_centerY, 0, 3);
    grid()->addWidget(m_labelSize, 1, 0);
    grid()->addWidget(m_width, 1, 2);
    grid()->addWidget(m_height, 1, 3);
    // The rotation has a single input, so it spans the two columns the x/y and w/h pairs share,
    // and its label spans the two before them.
    grid()->addWidget(m_labelRotation, 2, 0, 1, 2);
    grid()->addWidget(m_rotation, 2, 2, 1, 2);
    setTabOrder(m_centerX, m_centerY);
    setTabOrder(m_centerY, m_width);
    setTabOrder(m_width, m_height);

    for (DoubleSpinBox *input : {m_centerX, m_centerY, m_width, m_height}) {
        connect(input, &DoubleSpinBox::valueChanged, this, &RadialGradientEditor::startChange);
        connect(input, &DoubleSpinBox::editingFinished, this, &RadialGradientEditor::finishChange);
    }
    // The signal names differ in meaning between the two input types: valueChanged is the live
    // signal of a DoubleSpinBox but the final one of the rotation input, whose live signal is
    // valueChanging.
    connect(m_rotation, &RotationDialSpinBox::valueChanging, this, &RadialGradientEditor::startChange);
    connect(m_rotation, &RotationDialSpinBox::valueChanged, this, &RadialGradientEditor::finishChange);
}

RadialGradientEditor::~RadialGradientEditor() = default;

void RadialGradientEditor::showFormValues(const QVariantMap &map)
{
    const QVariantMap center = map.value(QStringLiteral("center")).toMap();
    const QList<QObject *> inputs = {m_centerX, m_centerY, m_width, m_height, m_rotation};
    QList<bool> blocked;
    // Without the block, filling the form would count as an edit, and startChange would run with
    // only some of the inputs updated. The earlier state of each input is kept, so one that was
    // already blocked stays blocked afterwards.
    for (QObject *input : inputs)
        blocked.append(input->blockSignals(true));
    // A missing key reads as 0, and a missing centre as an empty map, so both of its coordinates
    // become 0.
    m_centerX->setValue(center.value(QStringLiteral("x")).toDouble());
    m_centerY->setValue(center.value(QStringLiteral("y")).toDouble());
    m_width->setValue(map.value(QStringLiteral("width")).toDouble());
    m_height->setValue(map.value(QStringLiteral("height")).toDouble());
    m_rotation->setValue(map.value(QStringLiteral("rotation")).toInt());
    for (int i = 0; i < inputs.size(); ++i)
        inputs.at(i)->blockSignals(blocked.at(i));
}

// Builds the nested shape showFormValues expects: x and y inside center, with width, height and
// rotation beside it.
QVariantMap RadialGradientEditor::formValues() const
{
    return QVariantMap{{QStringLiteral("center"), QVariantMap{{QStringLiteral("x"), m_centerX->value()},
                                                              {QStringLiteral("y"), m_centerY->value()}}},
                       {QStringLiteral("width"), m_width->value()},
                       {QStringLiteral("height"), m_height->value()},
                       {QStringLiteral("rotation"), m_rotation->value()}};
}

// Puts the inputs beside one label back to their defaults: 50 percent for centre and size, 0
// degrees for rotation. Signals are not blocked here, unlike in showFormValues, so a reset can be
// noticed as a change.
void RadialGradientEditor::resetInputsOf(QLabel *label)
{
    if (label == m_labelCenter) {
        m_centerX->setValue(50.0);
        m_centerY->setValue(50.0);
    } else if (label == m_labelSize) {
        m_width->setValue(50.0);
        // Every label other than the centre's and the size's falls to the rotation branch below,
        // so a new label needs its own case before it.
        m_height->setValue(50.0);
    } else {
        m_rotation->setValue(0);
    }
}
