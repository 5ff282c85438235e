/*
 * Adds only the entry text to the shared property command, which captures the values and merges.
 */
#include "project/commands/EffectPropertyChange.h"

namespace Project {
namespace Commands {

EffectPropertyChange::EffectPropertyChange(EffectPtr effect, const QString &propertyName, const QVariant &newValue,
                                           bool closing)
    : EffectPropertyCommand(effect, propertyName, newValue, closing)
{
    QString label = effect->propertyInfo(propertyName).label.toLower();
    // The label is lowered before this fallback, so a property name still has the capitals at
    // which splitCamelCase can divide it.
    if (label.isEmpty())
        label = propertyName;
    label = splitCamelCase(label);
    if (!label.isEmpty())
        label[0] = label.at(0).toUpper();
    setText(QStringLiteral("Set %1 property: %2").arg(effect->displayName(), label));
}

} // namespace Commands
} // namespace Project
