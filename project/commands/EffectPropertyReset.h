#pragma once

#include "project/commands/EffectPropertyCommand.h"

namespace Project {
namespace Commands {

// Sets one property of an effect back to the default its definition declares.
class EffectPropertyReset : public EffectPropertyCommand
{
public:
    EffectPropertyReset(EffectPtr effect, const QString &propertyName, bool closing);

    int id() const override { return int(CommandId::EffectPropertyReset); }
};

} // namespace Commands
} // namespace Project
