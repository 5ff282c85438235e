/*
 * Joins the stop bar and a subclass's form inputs into one value map and reports edits of either.
 * Bar signals end up in startChange, finishChange or the pick edit, which send the map built by
 * values(); setValues goes the other way and fills form and bar without signalling. The two
 * directions meet in m_changing: it is set while a drag or pick runs, and setValues does nothing
 * until it is cleared. A change that is started therefore has to be ended by finishChange or
 * endPick, or the editor stops following its owner.
 */
#include "ui/widgets/GradientPropertyEditor.h"

#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/DoubleSpinBox.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace {

// "stops" of a gradient value: position and 8-bit "r", "g", "b", "a" per stop, in bar order.
QVariantList stopsToList(const QList<GradientSlider::Stop> &stops)
{
    QVariantList list;
    for (const GradientSlider::Stop &stop : stops)
        list.append(QVariantMap{{QStringLiteral("position"), stop.first},
                                {QStringLiteral("r"), stop.second.red()},
                                {QStringLiteral("g"), stop.second.green()},
                                {QStringLiteral("b"), stop.second.blue()},
                                {QStringLiteral("a"), stop.second.alpha()}});
    return list;
}

QList<GradientSlider::Stop> stopsFromList(const QVariantList &list)
{
    QList<GradientSlider::Stop> stops;
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        QColor color;
        color.setRgb(map.value(QStringLiteral("r")).toInt(), map.value(QStringLiteral("g")).toInt(),
                     map.value(QStringLiteral("b")).toInt(), map.value(QStringLiteral("a")).toInt());
        stops.append(GradientSlider::Stop(map.value(QStringLiteral("position")).toReal(), color));
    }
    return stops;
}

} // namespace

// Calls none of the pure virtual form methods, because the subclass does not exist yet at this
// point. The connections below reach them through values() only once the bar signals.
GradientPropertyEditor::GradientPropertyEditor(const QString &defaultObjectName, QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(defaultObjectName);
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 144);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    m_slider = new GradientSlider(this);
    m_slider->setObjectName(QStringLiteral("gradientSlider"));
    m_slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slider->setMinimumSize(0, 26);
    m_slider->setMaximumSize(16777215, 26);
    layout->addWidget(m_slider);
    m_grid = new QGridLayout;
    m_grid->setObjectName(QStringLiteral("gridLayout"));
    m_grid->setSpacing(5);
    layout->addLayout(m_grid);
    setContextMenuPolicy(Qt::PreventContextMenu);

    connect(m_slider, &GradientSlider::handleDragged, this, &GradientPropertyEditor::startChange);
    for (auto signal : {&GradientSlider::handleReleased, &GradientSlider::handleRemoved})
        connect(m_slider, signal, this, &GradientPropertyEditor::finishChange);
    // The flag goes up before the pick opens, so a setValues caused by opening it cannot rebuild
    // the stops under the popup.
    connect(m_slider, &GradientSlider::pickStarted, this, [this] {
        m_changing = true;
        m_pickEdit.open();
    });
    connect(m_slider, &GradientSlider::handleColorChanging, this, [this] { m_pickEdit.show(values()); });
    // A stop added with a picked colour and a stop recoloured end the same way: the pick is
    // accepted with the whole map.
    for (auto signal : {&GradientSlider::handleAdded, &GradientSlider::handleColorChanged})
        connect(m_slider, signal, this, [this] { endPick(true); });
    connect(m_slider, &GradientSlider::pickCancelled, this, [this] { endPick(false); });
}

GradientPropertyEditor::~GradientPropertyEditor() = default;

QLabel *GradientPropertyEditor::addPropertyLabel(const QString &text, const char *name, const QString &toolTip)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setToolTip(toolTip);
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    // Routes the label's events through eventFilter, where a double-click is matched against
    // m_labels.
    label->installEventFilter(this);
    m_labels.append(label);
    return label;
}

DoubleSpinBox *GradientPropertyEditor::percentInput(const char *name, const QString &prefix, const QString &toolTip)
{
    auto *input = new DoubleSpinBox(this);
    input->setObjectName(QLatin1String(name));
    input->setFocusPolicy(Qt::StrongFocus);
    input->setPrefix(prefix);
    input->setSuffix(QStringLiteral("%"));
    input->setMinimum(-9999);
    input->setMaximum(9999);
    input->setSmallStep(0.01);
    input->setSmartStep(10);
    input->setBigStep(10);
    input->setToolTip(toolTip);
    return input;
}

void GradientPropertyEditor::startChange()
{
    m_changing = true;
    emit valuesChanging(values());
}

// The flag is cleared before the signal, so a receiver that answers with setValues, perhaps with a
// corrected value, is heard. endPick uses the opposite order.
void GradientPropertyEditor::finishChange()
{
    m_changing = false;
    emit valuesChanged(values());
}

void GradientPropertyEditor::endPick(bool accepted)
{
    // The document's echo of the pick's end finds the editor still changing, showing what it ended on.
    if (accepted)
        m_pickEdit.accept(values());
    else
        m_pickEdit.cancel();
    m_changing = false;
}

void GradientPropertyEditor::acceptPick()
{
    // The bar creates its popup at the first pick; until then there is nothing to accept.
    if (ColorPicker *picker = m_slider->colorPicker())
        picker->acceptAndClose();
}

void GradientPropertyEditor::setMaxStops(int maxStops)
{
    m_slider->setMaxStops(maxStops);
}

void GradientPropertyEditor::setValues(const QVariantMap &values)
{
    // The values are dropped, not kept for later: after the change ends, the editor shows them
    // only if setValues is called again.
    if (m_changing)
        return;
    const bool wasBlocked = blockSignals(true);
    showFormValues(values);
    // Blocking the editor's signals does not block those of its child, so the bar is blocked
    // separately. Both restore the earlier state instead of plain false, which keeps a caller's
    // own block in force.
    const bool sliderBlocked = m_slider->blockSignals(true);
    m_slider->setStops(stopsFromList(values.value(QStringLiteral("stops")).toList()));
    m_slider->blockSignals(sliderBlocked);
    blockSignals(wasBlocked);
}

QVariantMap GradientPropertyEditor::values() const
{
    QVariantMap result = formValues();
    // Inserted last, so the bar's stops replace a "stops" entry the form might have put in.
    result.insert(QStringLiteral("stops"), stopsToList(m_slider->stops()));
    return result;
}

bool GradientPropertyEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QLabel *label : qAsConst(m_labels)) {
            if (watched == label) {
                // The inputs are reset first because finishChange reads the form again to build
                // the map it sends. Returning true then keeps the double-click from the label.
                resetInputsOf(label);
                finishChange();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
