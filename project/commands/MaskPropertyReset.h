#pragma once

#include "project/commands/Command.h"
#include "project/masks/Mask.h"

#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// Sets one setting of a mask back to the value a new mask of its kind starts with.
class MaskPropertyReset : public Command
{
public:
    MaskPropertyReset(MaskPtr mask, const QString &propertyName, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskPropertyReset); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<Masks::Mask> m_mask;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_defaultValue;
};

} // namespace Commands
} // namespace Project
