#pragma once

#include "project/commands/Command.h"

#include <QPointer>
#include <QVariant>

namespace Project {

namespace Export {
class BatchOutput;
}

namespace Commands {

// A new value for one setting of a batch output: a property of the output itself, of its format or
// of its destination (the target). Open commands for the same target and setting merge.
class OutputPropertyChange : public Command
{
public:
    OutputPropertyChange(QObject *target, const QString &propertyName, const QVariant &newValue, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::OutputPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<QObject> m_target;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
};

} // namespace Commands
} // namespace Project
