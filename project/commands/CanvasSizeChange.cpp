#include "project/commands/CanvasSizeChange.h"

#include "project/Project.h"
#include "project/ProjectTemplate.h"

#include "app/Settings.h"

namespace Project {
namespace Commands {

namespace {

// The template the canvas keeps at a new size: its own when the size is the template's at the canvas's
// dpi, either way round, else Custom, so that no template is kept with a size it does not have.
int templateForSize(const Project &project, const QSize &size)
{
    const int templateId = project.templateId();
    const auto canvasTemplate = ProjectTemplate::forId(templateId);
    const QSize templateSize(canvasTemplate->width(project.dpi()), canvasTemplate->height(project.dpi()));
    return size == templateSize || size == templateSize.transposed() ? templateId : ProjectTemplate::customId;
}

} // namespace

CanvasSizeChange::CanvasSizeChange(Project *project, int width, int height, bool render)
    : Command(true)
    , m_project(project)
    , m_oldWidth(project->width())
    , m_oldHeight(project->height())
    , m_oldTemplateId(project->templateId())
    , m_newTemplateId(templateForSize(*project, QSize(width, height)))
    , m_newWidth(width)
    , m_newHeight(height)
    , m_render(render)
{
    setText(QStringLiteral("Set canvas size: %2 x %3").arg(width).arg(height));
}

void CanvasSizeChange::revert()
{
    if (!m_project)
        return;
    m_project->setTemplateId(m_oldTemplateId);
    // The layers were placed for the other size: going back always renders.
    m_project->setCanvasSize(QSize(m_oldWidth, m_oldHeight), true);
    App::Settings::instance().rememberCanvasSize(m_oldWidth, m_oldHeight);
}

void CanvasSizeChange::apply()
{
    if (!m_project)
        return;
    m_project->setTemplateId(m_newTemplateId);
    m_project->setCanvasSize(QSize(m_newWidth, m_newHeight), m_render);
    App::Settings::instance().rememberCanvasSize(m_newWidth, m_newHeight);
}

} // namespace Commands
} // namespace Project
