#include "project/commands/EffectPropertyReset.h"

namespace Project {
namespace Commands {

EffectPropertyReset::EffectPropertyReset(EffectPtr effect, const QString &propertyName, bool closing)
    : EffectPropertyCommand(effect, propertyName, effect->propertyInfo(propertyName).defaultValue, closing)
{
    const EffectPropertyInfo info = effect->propertyInfo(propertyName);
    // A definition without a label would leave the entry nameless; the property's own name, read
    // as words, still tells the user what was reset.
    const QString label = info.label.isEmpty() ? splitCamelCase(propertyName).trimmed() : info.label;
    setText(QStringLiteral("Reset %1 property: %2").arg(effect->displayName(), capitalizedLowerCase(label)));
}

} // namespace Commands
} // namespace Project
