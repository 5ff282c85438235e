/*
 * Lays out four labelled pairs of number inputs and treats them as one value, a map of corner
 * maps. The property setters all go through applyTo, which picks one pair or all four. Edits in a
 * pair come back as valuesChanging while they last and as valuesChanged once final, both carrying
 * the whole map rather than the corner that changed. A double click on a label only asks for a
 * reset through resetValue; the receiver has to supply the new numbers.
 */
#include "ui/widgets/QuadEditor.h"

#include "ui/widgets/DoubleSpinBox.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVariant>

#include <stdexcept>

namespace {

// Indexed by Corner, so the order must match the enum: entry 2 is bottomLeft, as BOTTOM_LEFT is 2.
// The label texts in the constructor follow the same order.
const char *const quadEditorCornerKeys[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};

// Stored values may come from older or hand-edited files: a missing or unreadable number counts as 0.
double quadEditorNumber(const QVariantMap &pair, const QString &key)
{
    bool ok = false;
    const double number = pair.value(key).toDouble(&ok);
    return ok ? number : 0.0;
}

} // namespace

QuadEditor::QuadEditor(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setMargin(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    m_layout->setColumnMinimumWidth(0, 120);

    const QString texts[] = {QStringLiteral("Top left"), QStringLiteral("Top right"), QStringLiteral("Bottom left"),
                             QStringLiteral("Bottom right")};
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(texts[i], this);
        m_labels[i]->setProperty("type", "tlpropertylabel");
        // The labels have no double-click signal of their own; eventFilter catches the event for
        // them.
        m_labels[i]->installEventFilter(this);
    }
    for (int i = 0; i < 4; ++i) {
        m_pairs[i] = new DoubleSpinBoxPair(this);
        m_pairs[i]->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        m_layout->addWidget(m_labels[i], i, 0);
        m_layout->addWidget(m_pairs[i], i, 1);
        connect(m_pairs[i], &DoubleSpinBoxPair::valueChanging, this, [this]() { emit valuesChanging(values()); });
        connect(m_pairs[i], &DoubleSpinBoxPair::valueChanged, this, [this]() {
            const QVariantMap v = values();
            // A pair may report a final value that changes nothing; comparing whole maps keeps the
            // same map from being announced twice in a row. The stored map is updated before the
            // signal, so a slot that triggers another report already meets the new one.
            if (v != m_lastFinalValue) {
                m_lastFinalValue = v;
                emit valuesChanged(v);
            }
        });
    }
}

// Calls apply on each pair for ALL and on one pair for a single corner; any other value does
// nothing. Being a template defined here, it can be used only from this source file.
template <typename Apply>
void QuadEditor::applyTo(Corner corner, Apply apply)
{
    if (corner == ALL) {
        for (DoubleSpinBoxPair *pair : m_pairs)
            apply(pair);
    } else if (corner >= TOP_LEFT && corner <= BOTTOM_RIGHT) {
        apply(m_pairs[corner]);
    }
}

void QuadEditor::setMinimum(double minimum, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [=](DoubleSpinBoxPair *p) { p->setMinimum(minimum, side); });
}

void QuadEditor::setMaximum(double maximum, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [=](DoubleSpinBoxPair *p) { p->setMaximum(maximum, side); });
}

void QuadEditor::setSingleStep(double step, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [=](DoubleSpinBoxPair *p) { p->setSingleStep(step, side); });
}

void QuadEditor::setDecimals(int decimals, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [=](DoubleSpinBoxPair *p) { p->setDecimals(decimals, side); });
}

void QuadEditor::setSmallStep(double step, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [=](DoubleSpinBoxPair *p) { p->setSmallStep(step, side); });
}

void QuadEditor::setBigStep(double step, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [=](DoubleSpinBoxPair *p) { p->setBigStep(step, side); });
}

void QuadEditor::setSmartStep(double step, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [=](DoubleSpinBoxPair *p) { p->setSmartStep(step, side); });
}

void QuadEditor::setPrefix(const QString &prefix, Corner corner, DoubleSpinBoxPair::Side side)
{
    // Capturing by reference is enough here, since applyTo runs the lambda before it returns.
    applyTo(corner, [&](DoubleSpinBoxPair *p) { p->setPrefix(prefix, side); });
}

void QuadEditor::setSuffix(const QString &suffix, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [&](DoubleSpinBoxPair *p) { p->setSuffix(suffix, side); });
}

void QuadEditor::setUnit(const QString &unit, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [&](DoubleSpinBoxPair *p) { p->setUnit(unit, side); });
}

void QuadEditor::setToolTip(const QString &toolTip, Corner corner, DoubleSpinBoxPair::Side side)
{
    applyTo(corner, [&](DoubleSpinBoxPair *p) { p->setToolTip(toolTip, side); });
}

DoubleSpinBoxPair *QuadEditor::widget(Corner corner) const
{
    // Tested before the range check, which would otherwise answer ALL, being 4, with a null
    // pointer instead of an exception.
    if (corner == ALL)
        throw std::runtime_error("It never makes sense to use QuadEditor::widget with the value ALL.");
    if (corner < TOP_LEFT || corner > BOTTOM_RIGHT)
        return nullptr;
    return m_pairs[corner];
}

// Sets both sides of one corner; a side missing from the map is set to 0 rather than left as it
// was. ALL throws, through widget(), and an out-of-range corner is ignored.
void QuadEditor::setCornerValues(const QVariantMap &value, Corner corner)
{
    DoubleSpinBoxPair *pair = widget(corner);
    if (!pair)
        return;
    pair->setValue(quadEditorNumber(value, QStringLiteral("left")), DoubleSpinBoxPair::LEFT);
    pair->setValue(quadEditorNumber(value, QStringLiteral("right")), DoubleSpinBoxPair::RIGHT);
}

// Replaces all four corners. A map holding only topLeft with left 3 and right 4 gives that corner
// 3 and 4 and sets the other three to 0 and 0, because a missing corner reads as an empty map.
void QuadEditor::setValues(const QVariantMap &value)
{
    for (int i = 0; i < 4; ++i)
        setCornerValues(value.value(QString::fromLatin1(quadEditorCornerKeys[i])).toMap(), Corner(i));
}

QVariantMap QuadEditor::values() const
{
    QVariantMap result;
    for (int i = 0; i < 4; ++i)
        result.insert(QString::fromLatin1(quadEditorCornerKeys[i]), m_pairs[i]->values());
    return result;
}

// The inputs come corner by corner in enum order, top left first.
QList<DoubleSpinBox *> QuadEditor::inputWidgets() const
{
    QList<DoubleSpinBox *> widgets;
    for (DoubleSpinBoxPair *pair : m_pairs)
        widgets += pair->inputWidgets();
    return widgets;
}

bool QuadEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < 4; ++i) {
            if (watched == m_labels[i])
                emit resetValue(QString::fromLatin1(quadEditorCornerKeys[i]));
        }
    }
    // The double click is passed on, not consumed, so the label still receives it.
    return QWidget::eventFilter(watched, event);
}
