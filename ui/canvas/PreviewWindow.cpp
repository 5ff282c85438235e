/*
 * Hosts the OpenGL preview in a top-level dialog, forwards render results and screen changes to
 * it, and handles full screen and window placement. Placement works through the native window,
 * which is created early so that a screen can be assigned before the window is moved or its
 * geometry restored.
 */
#include "ui/canvas/PreviewWindow.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "ui/canvas/PreviewWindowGLWidget.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QKeySequence>
#include <QRect>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The screen number saveGeometry wrote after its magic number, version and two rectangles; null
// when the bytes are no saved geometry or the screen is gone.
QScreen *previewWindowSavedScreen(const QByteArray &geometry)
{
    QDataStream stream(geometry);
    // The stream version has to match the one saveGeometry writes with, or the rectangles would be
    // read wrongly.
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 majorVersion = 0;
    quint16 minorVersion = 0;
    QRect frameGeometry;
    QRect normalGeometry;
    qint32 screenNumber = -1;
    stream >> magic >> majorVersion >> minorVersion >> frameGeometry >> normalGeometry >> screenNumber;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB)
        return nullptr;
    // value() returns null for a number outside the list, such as 1 when a single screen is left.
    return QGuiApplication::screens().value(screenNumber);
}

} // namespace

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
    m_glWidget = new PreviewWindowGLWidget(*this);
    // The preview is a QWindow, so the layout needs this container widget around it. The container
    // takes ownership of the window.
    QWidget *container = QWidget::createWindowContainer(m_glWidget, this);
    container->setObjectName(QStringLiteral("glWidget"));
    layout->addWidget(container);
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
    // Only keeps the project; no redraw is requested here.
    m_project = project;
}

void PreviewWindow::toggleFullscreen()
{
    if (!isFullScreen()) {
        showFullScreen();
    } else {
        showNormal();
        // This equals the minimum size set in the constructor, not the initial 955 by 689.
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

void PreviewWindow::createOnScreen(QScreen *screen)
{
    // Forces the native window into existence; before that windowHandle() can be null.
    winId();
    windowHandle()->setScreen(screen);
}

void PreviewWindow::placeOnScreen(QScreen *screen)
{
    createOnScreen(screen);
    // Screen geometry is in virtual desktop coordinates: a screen to the right of one 1920 wide
    // starts at x = 1920. The screen must not be null.
    move(screen->geometry().topLeft());
}

bool PreviewWindow::restoreWindowGeometry(const QByteArray &geometry)
{
    // Without a usable saved screen the window stays where it is, and restoreGeometry still
    // decides the result.
    if (QScreen *screen = previewWindowSavedScreen(geometry))
        createOnScreen(screen);
    return restoreGeometry(geometry);
}

void PreviewWindow::saveWindowState()
{
    // Records the state at the moment of the call. The destructor does not save, so the owner has
    // to call this while the window exists.
    App::Settings &settings = App::Settings::instance();
    settings.setValue(QStringLiteral("ui/previewWindowGeometry"), saveGeometry(), App::User);
    settings.setValue(QStringLiteral("ui/previewWindowFullscreen"), isFullScreen(), App::User);
    settings.setValue(QStringLiteral("ui/previewWindowMaximised"), isMaximized(), App::User);
}
