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
    // The old value is read from the layer.
    LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue, bool closing);
    LayerPropertyChange(LayerPtr layer, const QString &propertyName, const QVariant &newValue, const QVariant &oldValue,
                        bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<Layer> m_layer;
    QUuid m_layerId;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
};

} // namespace Commands
} // namespace Project
