#pragma once

#include "project/AssetNotifications.h"
#include "project/ColorManagement.h"
#include "project/commands/Command.h"

#include <QColor>
#include <QPointer>
#include <QSize>

namespace Project {

class Project;

namespace Commands {

// The canvas settings dialog's change of template, size, resolution, background, working profile
// and rendering intent, as one entry.
class CanvasSettingsChange : public Command
{
public:
    CanvasSettingsChange(Project *project, int templateId, const QSize &size, int dpi, const QColor &background,
                         ColorManagement::ColorProfile profile, ColorManagement::RenderingIntent intent);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::CanvasSettingsChange); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    struct Settings
    {
        int templateId;
        QSize size;
        int dpi;
        QColor background;
        ColorManagement::ColorProfile profile;
        ColorManagement::RenderingIntent intent;
    };
    void apply(const Settings &settings);

    QPointer<Project> m_project;
    Settings m_old;
    Settings m_new;
};

} // namespace Commands
} // namespace Project
