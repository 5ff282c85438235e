/*
 * Keeps two full sets of canvas settings, the project's own as read at construction and the
 * requested ones, and switches between them. Redo and undo both go through the private apply, with
 * the new set or the old one. It compares each setting with the project's present value and calls
 * a setter just where they differ.
 */
#include "project/commands/CanvasSettingsChange.h"

#include "project/Project.h"

#include "app/Settings.h"

#include <QStringList>

namespace Project {
namespace Commands {

// The old set is read from the project here, so the command has to be built before any of the new
// values reach the project, and the project may not be null.
CanvasSettingsChange::CanvasSettingsChange(Project *project, int templateId, const QSize &size, int dpi,
                                           const QColor &background, ColorManagement::ColorProfile profile,
                                           ColorManagement::RenderingIntent intent)
    : Command(true)
    , m_project(project)
    , m_old{project->templateId(), QSize(project->width(), project->height()), project->dpi(), project->background(),
            project->workspaceProfile(), project->renderingIntent()}
    , m_new{templateId, size, dpi, background, profile, intent}
{
    QStringList parts;
    if (m_new.size != m_old.size)
        parts.append(QStringLiteral("%1 x %2").arg(m_new.size.width()).arg(m_new.size.height()));
    if (m_new.dpi != m_old.dpi)
        parts.append(QStringLiteral(" %1dpi").arg(m_new.dpi));
    // From here on a setting is named only while fewer than two parts are gathered: when both size
    // and dpi change, background, profile and intent stay out of the text.
    if (parts.size() < 2 && m_new.background != m_old.background)
        parts.append(QStringLiteral(" %1").arg(m_new.background.name()));
    if (parts.size() < 2 && m_new.profile != m_old.profile)
        parts.append(QStringLiteral(" %1").arg(m_new.profile == ColorManagement::SRGB ? QStringLiteral("sRGB (linear)")
                                                                                      : QStringLiteral("ROMM RGB (linear)")));
    if (parts.size() < 2 && m_new.intent != m_old.intent)
        parts.append(QStringLiteral(" %1").arg(m_new.intent == ColorManagement::PERCEPTUAL ? QStringLiteral("Perceptual")
                                                                                           : QStringLiteral("Absolute")));
    QString summary = parts.join(QStringLiteral(", "));
    if (parts.size() == 2)
        summary += QStringLiteral(" ...");
    setText(QStringLiteral("Change canvas settings: ") + summary);
}

void CanvasSettingsChange::revert()
{
    apply(m_old);
}

void CanvasSettingsChange::apply()
{
    apply(m_new);
}

void CanvasSettingsChange::apply(const Settings &settings)
{
    // The QPointer turns null when the project is destroyed; undo and redo then do nothing.
    if (!m_project)
        return;
    if (m_project->templateId() != settings.templateId)
        m_project->setTemplateId(settings.templateId);
    // Width and height are set together even if just one differs. The remembered size follows in
    // both directions, so an undo puts the old size back there too.
    if (m_project->width() != settings.size.width() || m_project->height() != settings.size.height()) {
        m_project->setCanvasSize(settings.size, true);
        App::Settings::instance().rememberCanvasSize(settings.size.width(), settings.size.height());
    }
    if (m_project->dpi() != settings.dpi)
        m_project->setDpi(settings.dpi);
    if (m_project->background() != settings.background)
        m_project->setBackground(settings.background);
    if (m_project->workspaceProfile() != settings.profile)
        m_project->setWorkspaceProfile(settings.profile);
    if (m_project->renderingIntent() != settings.intent)
        m_project->setRenderingIntent(settings.intent);
}

} // namespace Commands
} // namespace Project
