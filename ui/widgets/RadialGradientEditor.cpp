#include "ui/widgets/RadialGradientEditor.h"

#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/GradientEditorSupport.h"
#include "ui/widgets/GradientSlider.h"
#include "ui/widgets/RotationDialSpinBox.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>

RadialGradientEditor::RadialGradientEditor(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("RadialGradientEditor"));
    QVBoxLayout *layout = nullptr;
    QGridLayout *grid = nullptr;
    m_slider = GradientEditorSupport::buildBar(this, &layout, &grid);

    m_labelCenter = new QLabel(tr("Center"), this);
    m_labelCenter->setObjectName(QStringLiteral("label_center"));
    m_labelCenter->setToolTip(QStringLiteral("The position of the radial gradient."));
    m_labelSize = new QLabel(tr("Size"), this);
    m_labelSize->setObjectName(QStringLiteral("label_size"));
    m_labelSize->setToolTip(QStringLiteral("The size of the radial gradient."));
    m_labelRotation = new QLabel(tr("Rotation"), this);
    m_labelRotation->setObjectName(QStringLiteral("label_rotation"));
    m_labelRotation->setToolTip(QStringLiteral("The rotation of the radial gradient."));
    for (QLabel *label : {m_labelCenter, m_labelSize, m_labelRotation}) {
        label->setProperty("type", QStringLiteral("tlpropertylabel"));
        label->installEventFilter(this);
    }
    m_centerX = GradientEditorSupport::percentInput(this, "center_x", QStringLiteral("x"),
                                                    QStringLiteral("The X position of the radial gradient."));
    m_centerY = GradientEditorSupport::percentInput(this, "center_y", QStringLiteral("y"),
                                                    QStringLiteral("The Y position of the radial gradient."));
    m_width = GradientEditorSupport::percentInput(this, "size_width", QStringLiteral("w"),
                                                  QStringLiteral("The width of the radial gradient."));
    m_height = GradientEditorSupport::percentInput(this, "size_height", QStringLiteral("h"),
                                                   QStringLiteral("The height of the radial gradient."));
    m_rotation = new RotationDialSpinBox(this);
    m_rotation->setObjectName(QStringLiteral("rotation"));
    m_rotation->setMaximum(360);
    m_rotation->setToolTip(QStringLiteral("The rotation of the radial gradient."));
    grid->addWidget(m_labelCenter, 0, 0);
    grid->addWidget(m_centerX, 0, 2);
    grid->addWidget(m_centerY, 0, 3);
    grid->addWidget(m_labelSize, 1, 0);
    grid->addWidget(m_width, 1, 2);
    grid->addWidget(m_height, 1, 3);
    grid->addWidget(m_labelRotation, 2, 0, 1, 2);
    grid->addWidget(m_rotation, 2, 2, 1, 2);
    setTabOrder(m_centerX, m_centerY);
    setTabOrder(m_centerY, m_width);
    setTabOrder(m_width, m_height);

    for (DoubleSpinBox *input : {m_centerX, m_centerY, m_width, m_height}) {
        connect(input, &DoubleSpinBox::valueChanged, this, &RadialGradientEditor::startChange);
        connect(input, &DoubleSpinBox::editingFinished, this, &RadialGradientEditor::finishChange);
    }
    connect(m_rotation, &RotationDialSpinBox::valueChanging, this, &RadialGradientEditor::startChange);
    connect(m_rotation, &RotationDialSpinBox::valueChanged, this, &RadialGradientEditor::finishChange);
    for (auto signal : {&GradientSlider::handleDragged, &GradientSlider::handleColorChanging,
                        &GradientSlider::handleAdding})
        connect(m_slider, signal, this, &RadialGradientEditor::startChange);
    for (auto signal : {&GradientSlider::handleColorChanged, &GradientSlider::handleReleased,
                        &GradientSlider::handleAdded, &GradientSlider::handleRemoved})
        connect(m_slider, signal, this, &RadialGradientEditor::finishChange);
}

RadialGradientEditor::~RadialGradientEditor() = default;

void RadialGradientEditor::startChange()
{
    m_changing = true;
    emit valuesChanging(values());
}

void RadialGradientEditor::finishChange()
{
    m_changing = false;
    emit valuesChanged(values());
}

void RadialGradientEditor::setMaxStops(int maxStops)
{
    m_slider->setMaxStops(maxStops);
}

void RadialGradientEditor::setValues(const QVariantMap &map)
{
    if (m_changing)
        return;
    const bool wasBlocked = blockSignals(true);
    const QVariantMap center = map.value(QStringLiteral("center")).toMap();
    const QList<QObject *> inputs = {m_centerX, m_centerY, m_width, m_height, m_rotation};
    QList<bool> blocked;
    for (QObject *input : inputs)
        blocked.append(input->blockSignals(true));
    m_centerX->setValue(center.value(QStringLiteral("x")).toDouble());
    m_centerY->setValue(center.value(QStringLiteral("y")).toDouble());
    m_width->setValue(map.value(QStringLiteral("width")).toDouble());
    m_height->setValue(map.value(QStringLiteral("height")).toDouble());
    m_rotation->setValue(map.value(QStringLiteral("rotation")).toInt());
    for (int i = 0; i < inputs.size(); ++i)
        inputs.at(i)->blockSignals(blocked.at(i));
    const bool sliderBlocked = m_slider->blockSignals(true);
    m_slider->setStops(GradientEditorSupport::stopsFromList(map.value(QStringLiteral("stops")).toList()));
    m_slider->blockSignals(sliderBlocked);
    blockSignals(wasBlocked);
}

QVariantMap RadialGradientEditor::values() const
{
    return QVariantMap{{QStringLiteral("center"), QVariantMap{{QStringLiteral("x"), m_centerX->value()},
                                                              {QStringLiteral("y"), m_centerY->value()}}},
                       {QStringLiteral("width"), m_width->value()},
                       {QStringLiteral("height"), m_height->value()},
                       {QStringLiteral("rotation"), m_rotation->value()},
                       {QStringLiteral("stops"), GradientEditorSupport::stopsToList(m_slider->stops())}};
}

bool RadialGradientEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == m_labelCenter || watched == m_labelSize || watched == m_labelRotation)) {
        if (watched == m_labelCenter) {
            m_centerX->setValue(50.0);
            m_centerY->setValue(50.0);
        } else if (watched == m_labelSize) {
            m_width->setValue(50.0);
            m_height->setValue(50.0);
        } else {
            m_rotation->setValue(0);
        }
        finishChange();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
