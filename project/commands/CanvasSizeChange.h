#pragma once

#include "project/AssetNotifications.h"
#include "project/commands/Command.h"

#include <QPointer>

namespace Project {

class Project;

namespace Commands {

class CanvasSizeChange : public Command
{
public:
    // render false leaves the re-render to the caller (the canvas-size warning adds its layer next).
    // A size the project's template does not have makes the canvas one of a custom size.
    CanvasSizeChange(Project *project, int width, int height, bool render);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::CanvasSizeChange); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    int m_oldWidth;
    int m_oldHeight;
    int m_oldTemplateId;
    int m_newTemplateId;
    int m_newWidth;
    int m_newHeight;
    bool m_render;
};

} // namespace Commands
} // namespace Project
