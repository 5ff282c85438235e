#include "project/commands/CanvasSizeChange.h"

#include "project/Project.h"

#include "app/Settings.h"

namespace Project {
namespace Commands {

CanvasSizeChange::CanvasSizeChange(Project *project, int width, int height, bool render)
    : Command(true)
    , m_project(project)
    , m_oldWidth(project->width())
    , m_oldHeight(project->height())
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
    // The layers were placed for the other size: going back always renders.
    m_project->setCanvasSize(QSize(m_oldWidth, m_oldHeight), true);
    App::Settings::instance().rememberCanvasSize(m_oldWidth, m_oldHeight);
}

void CanvasSizeChange::apply()
{
    if (!m_project)
        return;
    m_project->setCanvasSize(QSize(m_newWidth, m_newHeight), m_render);
    App::Settings::instance().rememberCanvasSize(m_newWidth, m_newHeight);
}

} // namespace Commands
} // namespace Project
