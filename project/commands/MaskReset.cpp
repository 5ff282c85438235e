/*
 * Saves the map the mask returns from properties() at construction, resets the mask on redo and
 * hands the saved map back on undo.
 */
#include "project/commands/MaskReset.h"

namespace Project {
namespace Commands {

MaskReset::MaskReset(MaskPtr mask)
    : Command(true)
    , m_mask(mask)
    , m_oldProperties(mask->properties())
{
    setText(QStringLiteral("Reset all properties: %1").arg(mask->name()));
}

void MaskReset::revert()
{
    if (m_mask)
        m_mask->setProperties(m_oldProperties);
}

void MaskReset::apply()
{
    if (m_mask)
        m_mask->reset();
}

} // namespace Commands
} // namespace Project
