#pragma once

#include "project/commands/Command.h"

#include <QPointer>
#include <QVariant>

namespace Project {

namespace Export {
class BatchOutput;
}

namespace Commands {

// A new value for one setting of a batch output. Open commands for the same output and setting
// merge.
class OutputPropertyChange : public Command
{
public:
    OutputPropertyChange(Export::BatchOutput *output, const QString &propertyName, const QVariant &newValue, bool closing);

    void undo() override;
    void redo() override;
    int id() const override { return int(CommandId::OutputPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<Export::BatchOutput> m_output;
    QString m_propertyName;
    QVariant m_oldValue;
    QVariant m_newValue;
};

} // namespace Commands
} // namespace Project
