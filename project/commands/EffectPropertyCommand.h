#pragma once

#include "project/commands/Command.h"
#include "project/effects/Effect.h"

#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// One property of an effect moved from the value it had to a new one; the entry text and the id
// come from the subclass. Open commands of the same kind for the same effect and property merge,
// keeping the first old value and the latest new one.
class EffectPropertyCommand : public Command
{
public:
    void revert() override;
    void apply() override;
    bool mergeWith(const QUndoCommand *other) override;

protected:
    EffectPropertyCommand(EffectPtr effect, const QString &propertyName, const QVariant &newValue, bool closing);

private:
    QPointer<Effects::Effect> m_effect;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
};

} // namespace Commands
} // namespace Project
