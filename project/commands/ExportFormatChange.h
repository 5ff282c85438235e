#pragma once

#include "project/commands/Command.h"

#include <QPointer>

namespace Project {

class Project;

namespace Export {
class Format;
}

namespace Commands {

// Hands the project another single-export format. The replaced format object stays alive, so undo
// gives the project back the very object it had, with its settings.
class ExportFormatChange : public Command
{
public:
    ExportFormatChange(Project *project, Export::Format *newFormat);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::ExportFormatChange); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    QPointer<Export::Format> m_oldFormat;
    QPointer<Export::Format> m_newFormat;
};

} // namespace Commands
} // namespace Project
