/*
 * Sets one mask property to its default and remembers the value it replaces. The default is read
 * from a newly created mask of the same type. Both values are settled in the constructor, so undo
 * and redo only write them.
 */
#include "project/commands/MaskPropertyReset.h"

#include "app/Log.h"

#include <QObject>

namespace Project {
namespace Commands {

MaskPropertyReset::MaskPropertyReset(MaskPtr mask, const QString &propertyName, bool closing)
    : Command(closing)
    , m_mask(mask)
    , m_propertyName(propertyName)
    , m_oldValue(mask->property(propertyName.toUtf8().constData()))
    , m_defaultValue(m_oldValue)
{
    // The default is whatever a mask of this kind starts with, so it is read from a fresh one.
    QObject parent;
    // The parent is a local object, so a mask created as its child is destroyed with it when the
    // constructor returns. If create() gives null, m_defaultValue still equals m_oldValue, and
    // apply() writes back the value the mask had.
    if (const Masks::Mask *fresh = Masks::Mask::create(mask->type(), &parent))
        m_defaultValue = fresh->property(propertyName.toUtf8().constData());
    else
        LOG_WARNING("project") << QStringLiteral("No default for a mask of type") << mask->type()
                               << QStringLiteral("; its setting stays as it is:") << propertyName;
    setText(QStringLiteral("Reset %1 property: %2").arg(mask->name(), capitalizedLowerCase(propertyName)));
}

void MaskPropertyReset::revert()
{
    if (m_mask)
        m_mask->setProperty(m_propertyName.toUtf8().constData(), m_oldValue);
}

void MaskPropertyReset::apply()
{
    if (m_mask)
        m_mask->setProperty(m_propertyName.toUtf8().constData(), m_defaultValue);
}

bool MaskPropertyReset::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const MaskPropertyReset *>(other);
    if (command->m_mask != m_mask || command->m_propertyName != m_propertyName)
        return false;
    m_defaultValue = command->m_defaultValue;
    return true;
}

} // namespace Commands
} // namespace Project
