#pragma once

#include "project/commands/EffectPropertyCommand.h"

namespace Project {
namespace Commands {

// A new value for one property of an effect. Open commands for the same effect and property merge.
class EffectPropertyChange : public EffectPropertyCommand
{
public:
    EffectPropertyChange(EffectPtr effect, const QString &propertyName, const QVariant &newValue, bool closing);

    int id() const override { return int(CommandId::EffectPropertyChange); }
};

} // namespace Commands
} // namespace Project
