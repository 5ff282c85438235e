#include "ui/canvas/PreviewWindow.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "ui/canvas/PreviewWindowGLWidget.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

PreviewWindow::PreviewWindow(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint
                          | Qt::WindowFullscreenButtonHint)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PreviewWindow"));
    resize(955, 689);
    setMinimumSize(640, 480);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_glWidget = new PreviewWindowGLWidget(this);
    m_glWidget->setObjectName(QStringLiteral("glWidget"));
    layout->addWidget(m_glWidget);
    setWindowTitle(tr("Preview"));

    LOG_INFO("ui_preview-window") << QStringLiteral("PreviewWindow()");
    auto *fullScreen = new QShortcut(QKeySequence::FullScreen, this);
    fullScreen->setContext(Qt::WindowShortcut);
    connect(fullScreen, &QShortcut::activated, this, &PreviewWindow::toggleFullscreen);
}

PreviewWindow::~PreviewWindow()
{
    LOG_INFO("ui_preview-window") << QStringLiteral("~PreviewWindow()");
}

void PreviewWindow::setProject(Project::ProjectPtr project)
{
    m_project = project;
}

void PreviewWindow::toggleFullscreen()
{
    if (!isFullScreen()) {
        showFullScreen();
    } else {
        showNormal();
        resize(640, 480);
    }
}

void PreviewWindow::updatePreview(RenderResultPtr renderResult)
{
    m_glWidget->setRenderResult(std::move(renderResult));
}

void PreviewWindow::screenChanged(QPoint screenCenter)
{
    m_glWidget->screenChanged(screenCenter);
}

void PreviewWindow::saveWindowState()
{
    App::Settings &settings = App::Settings::instance();
    settings.setValue(QStringLiteral("ui/previewWindowGeometry"), saveGeometry(), App::User);
    settings.setValue(QStringLiteral("ui/previewWindowFullscreen"), isFullScreen(), App::User);
    settings.setValue(QStringLiteral("ui/previewWindowMaximised"), isMaximized(), App::User);
}
