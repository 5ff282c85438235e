#include "project/commands/MaskInvert.h"

namespace Project {
namespace Commands {

MaskInvert::MaskInvert(MaskPtr mask)
    : Command(true)
    , m_mask(mask)
{
    setText(QStringLiteral("Set %1 property: Inverted").arg(mask->name()));
}

void MaskInvert::undo()
{
    if (m_mask)
        m_mask->invert();
}

void MaskInvert::redo()
{
    if (m_mask)
        m_mask->invert();
}

} // namespace Commands
} // namespace Project
