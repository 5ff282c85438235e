#pragma once

#include "project/commands/Command.h"
#include "project/effects/Effect.h"

#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// Sets one property of an effect back to the default its definition declares.
class EffectPropertyReset : public Command
{
public:
    EffectPropertyReset(EffectPtr effect, const QString &propertyName, bool closing);

    void undo() override;
    void redo() override;
    int id() const override { return int(CommandId::EffectPropertyReset); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<Effects::Effect> m_effect;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
};

} // namespace Commands
} // namespace Project
