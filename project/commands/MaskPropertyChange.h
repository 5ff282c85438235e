#pragma once

#include "project/commands/Command.h"
#include "project/masks/Mask.h"

#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// A new value for one setting of a mask. Open commands for the same mask and setting merge.
class MaskPropertyChange : public Command
{
public:
    MaskPropertyChange(MaskPtr mask, const QString &propertyName, const QVariant &newValue, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<Masks::Mask> m_mask;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
};

} // namespace Commands
} // namespace Project
