#include "ui/widgets/LinearGradientEditor.h"

#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/GradientEditorSupport.h"
#include "ui/widgets/GradientSlider.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>

LinearGradientEditor::LinearGradientEditor(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LinearGradientEditor"));
    QVBoxLayout *layout = nullptr;
    QGridLayout *grid = nullptr;
    m_slider = GradientEditorSupport::buildBar(this, &layout, &grid);

    m_labelFrom = new QLabel(tr("From"), this);
    m_labelFrom->setObjectName(QStringLiteral("label_from"));
    m_labelTo = new QLabel(tr("To"), this);
    m_labelTo->setObjectName(QStringLiteral("label_to"));
    for (QLabel *label : {m_labelFrom, m_labelTo}) {
        label->setProperty("type", QStringLiteral("tlpropertylabel"));
        label->installEventFilter(this);
    }
    m_labelFrom->setToolTip(QStringLiteral("The point of the linear gradient’s leftmost color."));
    m_labelTo->setToolTip(QStringLiteral("The point of the linear gradient’s rightmost color."));
    m_fromX = GradientEditorSupport::percentInput(this, "from_x", QStringLiteral("x"),
                                                  QStringLiteral("The X point of the linear gradient’s leftmost color."));
    m_fromY = GradientEditorSupport::percentInput(this, "from_y", QStringLiteral("y"),
                                                  QStringLiteral("The Y point of the linear gradient’s leftmost color."));
    m_toX = GradientEditorSupport::percentInput(this, "to_x", QStringLiteral("x"),
                                                QStringLiteral("The X point of the linear gradient’s rightmost color."));
    m_toY = GradientEditorSupport::percentInput(this, "to_y", QStringLiteral("y"),
                                                QStringLiteral("The Y point of the linear gradient’s rightmost color."));
    grid->addWidget(m_labelFrom, 0, 0);
    grid->addWidget(m_fromX, 0, 1);
    grid->addWidget(m_fromY, 0, 2);
    grid->addWidget(m_labelTo, 1, 0);
    grid->addWidget(m_toX, 1, 1);
    grid->addWidget(m_toY, 1, 2);
    setTabOrder(m_fromX, m_fromY);
    setTabOrder(m_fromY, m_toX);
    setTabOrder(m_toX, m_toY);

    double *const fields[4] = {&m_from[0], &m_from[1], &m_to[0], &m_to[1]};
    DoubleSpinBox *const inputs[4] = {m_fromX, m_fromY, m_toX, m_toY};
    for (int i = 0; i < 4; ++i) {
        double *field = fields[i];
        // Stored in single precision, as the on-canvas editor writes the same value.
        connect(inputs[i], &DoubleSpinBox::valueChanged, this, [this, field](double value) {
            *field = double(float(value));
            startChange();
        });
        connect(inputs[i], &DoubleSpinBox::editingFinished, this, &LinearGradientEditor::finishChange);
    }
    for (auto signal : {&GradientSlider::handleDragged, &GradientSlider::handleColorChanging,
                        &GradientSlider::handleAdding})
        connect(m_slider, signal, this, &LinearGradientEditor::startChange);
    for (auto signal : {&GradientSlider::handleColorChanged, &GradientSlider::handleReleased,
                        &GradientSlider::handleAdded, &GradientSlider::handleRemoved})
        connect(m_slider, signal, this, &LinearGradientEditor::finishChange);
}

LinearGradientEditor::~LinearGradientEditor() = default;

void LinearGradientEditor::startChange()
{
    m_changing = true;
    emit valuesChanging(values());
}

void LinearGradientEditor::finishChange()
{
    m_changing = false;
    emit valuesChanged(values());
}

void LinearGradientEditor::setMaxStops(int maxStops)
{
    m_slider->setMaxStops(maxStops);
}

void LinearGradientEditor::showPoints()
{
    const double *const fields[4] = {&m_from[0], &m_from[1], &m_to[0], &m_to[1]};
    DoubleSpinBox *const inputs[4] = {m_fromX, m_fromY, m_toX, m_toY};
    for (int i = 0; i < 4; ++i) {
        const bool wasBlocked = inputs[i]->blockSignals(true);
        inputs[i]->setValue(*fields[i]);
        inputs[i]->blockSignals(wasBlocked);
    }
}

void LinearGradientEditor::setValues(const QVariantMap &map)
{
    if (m_changing)
        return;
    const bool wasBlocked = blockSignals(true);
    const QVariantMap from = map.value(QStringLiteral("from")).toMap();
    const QVariantMap to = map.value(QStringLiteral("to")).toMap();
    m_from[0] = from.value(QStringLiteral("x")).toDouble();
    m_from[1] = from.value(QStringLiteral("y")).toDouble();
    m_to[0] = to.value(QStringLiteral("x")).toDouble();
    m_to[1] = to.value(QStringLiteral("y")).toDouble();
    showPoints();
    const bool sliderBlocked = m_slider->blockSignals(true);
    m_slider->setStops(GradientEditorSupport::stopsFromList(map.value(QStringLiteral("stops")).toList()));
    m_slider->blockSignals(sliderBlocked);
    blockSignals(wasBlocked);
}

QVariantMap LinearGradientEditor::values() const
{
    return QVariantMap{{QStringLiteral("from"), QVariantMap{{QStringLiteral("x"), m_from[0]}, {QStringLiteral("y"), m_from[1]}}},
                       {QStringLiteral("to"), QVariantMap{{QStringLiteral("x"), m_to[0]}, {QStringLiteral("y"), m_to[1]}}},
                       {QStringLiteral("stops"), GradientEditorSupport::stopsToList(m_slider->stops())}};
}

bool LinearGradientEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_labelFrom || watched == m_labelTo)) {
        if (watched == m_labelFrom) {
            m_from[0] = 0.0;
            m_from[1] = 50.0;
        } else {
            m_to[0] = 100.0;
            m_to[1] = 50.0;
        }
        showPoints();
        finishChange();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
