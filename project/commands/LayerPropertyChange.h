#pragma once

#include "project/Layer.h"
#include "project/commands/Command.h"

#include <QPointer>
#include <QUuid>
#include <QVariant>

namespace Project {
namespace Commands {

// A change of one layer property by name. Open commands for the same layer and property merge.
class LayerPropertyChange : public Command
{
public:
    // The old value is read from the layer, together with those of the properties the write changes
    // along with it (Layer::valuesChangedAlongWith), which the undo gives back too.
    LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue, bool closing);
    // The old value from a caller that has shown the new value on the layer already (a live edit); what
    // the write changes along with the property is not known then, and the undo leaves it as it is.
    LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue, const QVariant &oldValue,
                        bool closing);
    // The same, with the values of the properties changed along with it as the caller took them before the
    // live edit began (Layer::valuesChangedAlongWith), which the undo gives back too.
    LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue, const QVariant &oldValue,
                        const QList<Layer::PropertyValue> &oldValuesAlongWith, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    // The properties changed along with this one have their values from before the step again.
    bool alongWithAsBefore() const;

    QPointer<Layer> m_layer;
    QUuid m_layerId;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
    QList<Layer::PropertyValue> m_oldValuesAlongWith;
};

} // namespace Commands
} // namespace Project
