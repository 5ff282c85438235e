#pragma once

#include "project/Layer.h"
#include "project/commands/Command.h"
#include "project/commands/PropertyChangeSet.h"

#include <QPointer>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

namespace Project {
namespace Commands {

// Several properties of one layer set together (an anchor with its position), as one render.
class LayerMultiPropertyChange : public Command
{
public:
    // text is the entry's text with %1 for the layer's name.
    LayerMultiPropertyChange(LayerPtr layer, const QVariantMap &newValues, const QString &text, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerMultiPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void apply(bool useNew);

    QPointer<Layer> m_layer;
    QUuid m_layerId;
    PropertyChangeSet m_changes;
};

} // namespace Commands
} // namespace Project
