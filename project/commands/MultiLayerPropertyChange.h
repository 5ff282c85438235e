#pragma once

#include "project/commands/Command.h"

#include <QMap>
#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// One property set on several layers as a single undo entry: while selected layers are dragged
// together, each layer's editor pushes an open command for its own layer, and the commands gather
// the layers into one entry until a closing one (which may name no layer) arrives.
class MultiLayerPropertyChange : public Command
{
public:
    // layer may be null: a closing command without a layer only ends the entry below it.
    MultiLayerPropertyChange(QObject *layer, const QString &propertyName, const QVariant &value, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MultiLayerPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    // The guard tells a destroyed layer from a new object that was given the same address.
    struct Value
    {
        QPointer<QObject> layer;
        QVariant value;
    };
    using Values = QMap<const QObject *, Value>;

    void apply(const Values &values);

    Values m_oldValues;
    Values m_newValues;
    QString m_propertyName;
};

} // namespace Commands
} // namespace Project
