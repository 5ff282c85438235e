#pragma once

#include "project/commands/Command.h"
#include "project/masks/Mask.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

namespace Project {
namespace Commands {

// New values for several settings of a mask at once, such as both ends of a gradient dragged on
// the canvas. Open commands for the same mask and the same settings merge.
class MaskMultiPropertyChange : public Command
{
public:
    // text is used when more than one setting changes; its %1 receives the mask's name.
    MaskMultiPropertyChange(MaskPtr mask, const QVariantMap &newValues, const QString &text, bool closing);

    void undo() override;
    void redo() override;
    int id() const override { return int(CommandId::MaskMultiPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    struct Entry
    {
        QString name;
        QVariant oldValue;
        QVariant newValue;
    };

    QPointer<Masks::Mask> m_mask;
    QList<Entry> m_entries;
};

} // namespace Commands
} // namespace Project
