/*
 * Writes one named property of a layer and keeps what is needed to undo it. All constructors end
 * in the last one, which stores the values and builds the text; the first then fills in the old
 * values from the layer itself. A merge keeps the old values of the earlier command and takes the
 * new value of the later one.
 */
#include "project/commands/LayerPropertyChange.h"

namespace Project {
namespace Commands {

LayerPropertyChange::LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue, bool closing)
    : LayerPropertyChange(layer, propertyName, newValue, QVariant(), closing)
{
    // First: a layer that works its values out lazily brings them up to date as it answers.
    const QByteArray name = propertyName.toLatin1();
    m_oldValuesAlongWith = layer->valuesChangedAlongWith(name);
    m_oldValue = layer->property(name.constData());
}

LayerPropertyChange::LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue,
                                         const QVariant &oldValue, bool closing)
    : LayerPropertyChange(layer, propertyName, newValue, oldValue, {}, closing)
{
}

LayerPropertyChange::LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue,
                                         const QVariant &oldValue, const QList<Layer::PropertyValue> &oldValuesAlongWith,
                                         bool closing)
    : Command(closing)
    , m_layer(layer)
    , m_layerId(layer->id())
    , m_propertyName(propertyName)
    , m_oldValue(oldValue)
    , m_newValue(newValue)
    , m_oldValuesAlongWith(oldValuesAlongWith)
{
    QString label = layer->propertyLabel(propertyName);
    if (label.isEmpty())
        label = propertyName;
    label = splitCamelCase(label);
    // at(0) needs at least one character, so an empty label is left alone.
    if (!label.isEmpty())
        label[0] = label.at(0).toUpper();
    setText(QStringLiteral("Set %1 property: %2").arg(layer->displayName(), label));
}

void LayerPropertyChange::revert()
{
    if (!m_layer)
        return;
    // The property itself goes first, since writing it may change the others again; their old
    // values then have the last word.
    m_layer->setProperty(m_propertyName.toLatin1().constData(), m_oldValue);
    for (const Layer::PropertyValue &value : qAsConst(m_oldValuesAlongWith))
        m_layer->setProperty(value.first.constData(), value.second);
}

void LayerPropertyChange::apply()
{
    if (m_layer)
        m_layer->setProperty(m_propertyName.toLatin1().constData(), m_newValue);
}

bool LayerPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    // The undo stack offers only commands with an equal id(), which makes this cast valid.
    const auto *command = static_cast<const LayerPropertyChange *>(other);
    if (command->m_layerId != m_layerId || command->m_propertyName != m_propertyName)
        return false;
    // Only the new value moves on: 10 to 20 merged with 20 to 35 gives 10 to 35, and undo returns
    // to 10.
    m_newValue = command->m_newValue;
    // An entry whose live edits end where they began (a slider dragged back to its start) is no step:
    // the stack drops it.
    setObsolete(m_newValue == m_oldValue && alongWithAsBefore());
    return true;
}

// With no such values held the answer is true, even when the layer is gone; with some held, a
// destroyed layer counts as changed.
bool LayerPropertyChange::alongWithAsBefore() const
{
    for (const Layer::PropertyValue &value : m_oldValuesAlongWith) {
        if (!m_layer || m_layer->property(value.first.constData()) != value.second)
            return false;
    }
    return true;
}

} // namespace Commands
} // namespace Project
