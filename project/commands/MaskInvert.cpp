/*
 * Undo and redo run the same toggle on the mask, so no earlier state is stored; a destroyed mask
 * is skipped.
 */
#include "project/commands/MaskInvert.h"

namespace Project {
namespace Commands {

MaskInvert::MaskInvert(MaskPtr mask)
    : Command(true)
    , m_mask(mask)
{
    setText(QStringLiteral("Set %1 property: Inverted").arg(mask->name()));
}

void MaskInvert::revert()
{
    if (m_mask)
        m_mask->invert();
}

void MaskInvert::apply()
{
    if (m_mask)
        m_mask->invert();
}

} // namespace Commands
} // namespace Project
