#pragma once

#include "project/commands/Command.h"
#include "project/effects/Effect.h"

#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// A new value for one property of an effect. Open commands for the same effect and property merge.
class EffectPropertyChange : public Command
{
public:
    EffectPropertyChange(EffectPtr effect, const QString &propertyName, const QVariant &newValue, bool closing);

    void undo() override;
    void redo() override;
    int id() const override { return int(CommandId::EffectPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<Effects::Effect> m_effect;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
};

} // namespace Commands
} // namespace Project
