#include "ui/canvas/hud/View.h"

#include "app/Log.h"
#include "project/ProjectFile.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/shell/StyleHelper.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsItem>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace Hud {

View::View(QWidget *parent)
    : QGraphicsView(parent)
{
    m_scene = new Scene(this);
    setScene(m_scene);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragMode(QGraphicsView::RubberBandDrag);
    setStyleSheet(QStringLiteral("QGraphicsView { background-color: transparent; }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWidth(0);
    setFrameStyle(0);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The scene rectangle is the view's own, so scene units are the view's logical pixels.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_MouseTracking);
    viewport()->setAutoFillBackground(false);
}

View::~View()
{
    m_project.clear();
}

void View::setProject(Project::ProjectPtr newProject)
{
    m_project = newProject;
    if (newProject)
        m_viewerModeConnection =
            connect(newProject, &Project::Project::viewerModeChanged, this, &View::setViewerMode);
    m_scene->setDevicePixelRatioF(devicePixelRatioF());
    m_scene->setProject(newProject);
    connectWindowScreen();
}

void View::connectWindowScreen()
{
    disconnect(m_screenConnection);
    QWidget *top = window();
    if (top && top->windowHandle())
        m_screenConnection = connect(top->windowHandle(), &QWindow::screenChanged, this, &View::screenChanged);
}

void View::reset()
{
    disconnect(m_viewerModeConnection);
    disconnect(m_screenConnection);
    m_project.clear();
    m_scene->reset();
}

void View::preventUpdates()
{
    m_scene->preventUpdates();
}

void View::acceptUpdates()
{
    m_scene->acceptUpdates();
}

void View::updateItems()
{
    m_scene->updateGrids();
    m_scene->updateLayerEditors();
    m_scene->updateMaskEditor();
    m_scene->updateEffectEditor();
}

void View::reloadProject()
{
    if (m_project)
        for (LayerPtr layer : m_project->layers())
            m_scene->layerAdded(layer);
    updateItems();
}

void View::fitTo(QRect rect, QSize renderSize)
{
    setGeometry(rect);
    m_scene->setSceneRect(QRectF(0, 0, width(), height()));
    if (!m_project)
        return;
    const float zoom = m_project->zoomToFit() ? m_project->updateFitZoom(renderSize) : m_project->zoomLevel();
    setZoom(zoom);
}

void View::setZoom(float newZoomFactor)
{
    const float zoom = qBound(0.0625f, newZoomFactor, 32.0f);
    m_scene->setZoom(double(zoom));
    if (m_project)
        m_scene->setPan(m_project->panOffset());
    updateItems();
}

void View::setPan(QVector2D newOffset)
{
    m_scene->setPan(newOffset);
    updateItems();
}

void View::toggleGrid(Hud::Grid::GridType grid, bool newVisibility)
{
    m_scene->toggleGrid(grid, newVisibility);
}

void View::setViewerMode(int newViewerMode)
{
    setViewerAndBatchMode(newViewerMode, false);
}

void View::setViewerAndBatchMode(int newViewerMode, bool inBatchMode)
{
    if (newViewerMode == 0) {
        setCursor(Qt::OpenHandCursor);
        m_scene->setInteractive(false, inBatchMode);
    } else if (newViewerMode == 1) {
        unsetCursor();
        m_scene->setInteractive(true, inBatchMode);
        setDragMode(QGraphicsView::RubberBandDrag);
    }
}

QVector2D View::panKeepingPoint(const QVector2D &pan, double r, const QPoint &position) const
{
    const double px = position.x() - width() / 2.0;
    const double py = position.y() - height() / 2.0;
    return QVector2D(float(r * pan.x() - (r - 1.0) * px), float(r * pan.y() + (r - 1.0) * py));
}

void View::mousePressEvent(QMouseEvent *event)
{
    followPointer(event);
    if (!m_project) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    m_savedViewerMode = m_project->viewerMode();
    if (event->buttons() & Qt::MiddleButton) {
        m_project->setViewerMode(0);
        m_middleButtonPan = true;
    }
    if (m_project->viewerMode() != 0)
        QGraphicsView::mousePressEvent(event);
    else
        m_lastMousePos = event->pos();
}

void View::mouseMoveEvent(QMouseEvent *event)
{
    followPointer(event);
    if (!m_project || m_project->viewerMode() != 0) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) {
        m_dragged = true;
        const QPoint position = event->pos();
        const QVector2D step(float(position.x() - m_lastMousePos.x()), float(m_lastMousePos.y() - position.y()));
        m_project->setPanOffset(m_project->panOffset() + step);
        m_scene->setPan(m_project->panOffset());
        m_lastMousePos = position;
    }
}

void View::mouseReleaseEvent(QMouseEvent *event)
{
    followPointer(event);
    if (!m_project || m_project->viewerMode() != 0) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        m_project->setViewerMode(m_savedViewerMode);
        m_middleButtonPan = false;
        m_dragged = false;
        return;
    }
    if (event->button() == Qt::LeftButton && !m_dragged) {
        if (m_project->zoomToFit()) {
            const float z0 = m_project->zoomLevel();
            float target = z0 * ((event->modifiers() & Qt::ShiftModifier) ? 4.0f : 2.0f);
            const QList<float> keys = Project::Project::zoomLevels().keys();
            for (float key : keys) {
                if (key > target) {
                    target = key;
                    break;
                }
            }
            if (z0 > 0.0f)
                m_project->setPanOffset(panKeepingPoint(m_project->panOffset(), double(target / z0), event->pos()));
            m_project->setZoomLevelFixed(target, false);
        } else {
            m_project->setZoomToFit(true);
        }
    }
    m_dragged = false;
}

void View::followPointer(const QMouseEvent *event)
{
    m_heldButtons = event->buttons();
    m_pointerPosition = event->pos();
    m_pointerModifiers = event->modifiers();
}

// A window that opens over the canvas while a button is held on it, as a dialog its shortcut opens during a
// drag, takes the pointer: the button's release goes to that window, or nowhere, and never reaches the
// canvas, whose drag would hold on until the pointer next moved over it. So the drag ends as the window
// opens, as a release where the pointer last was ends it: what the drag did so far stays as the user saw it
// (the rectangle's selection, a box where it was dragged, one undo entry for the move), as it stays when
// the canvas finds the buttons let go without hearing of it. A pan ends without the zoom of a click, and a
// pan with the middle button gives back the tool it borrowed the canvas from.
void View::endDragTakenAway()
{
    Qt::MouseButtons held = m_heldButtons;
    if (held == Qt::NoButton)
        return;
    m_heldButtons = Qt::NoButton;
    // The press went to the scene in the select tool, not in the pan tool, borrowed by the middle button or not.
    const bool sceneHeld = !m_project || m_project->viewerMode() != 0;
    if (m_middleButtonPan && m_project)
        m_project->setViewerMode(m_savedViewerMode);
    m_middleButtonPan = false;
    m_dragged = false;
    if (!sceneHeld)
        return;
    for (unsigned bit = 0; held != Qt::NoButton; ++bit) {
        const auto button = Qt::MouseButton(1u << bit);
        if (!(held & button))
            continue;
        held &= ~button;
        QMouseEvent release(QEvent::MouseButtonRelease, m_pointerPosition, viewport()->mapToGlobal(m_pointerPosition),
                            button, held, m_pointerModifiers);
        QGraphicsView::mouseReleaseEvent(&release);
    }
}

void View::wheelEvent(QWheelEvent *event)
{
    if (!m_project || (m_project->viewerMode() != 0 && !(event->modifiers() & Qt::ControlModifier)) || m_middleButtonPan) {
        QGraphicsView::wheelEvent(event);
        if (!event->isAccepted() && m_project && !m_middleButtonPan)
            scrollByWheel(event);
        return;
    }
    const float z0 = m_project->zoomLevel();
    const QVector2D pan = m_project->panOffset();
    const int delta = event->angleDelta().y();
    if (delta > 0)
        m_project->zoomIn();
    else if (delta < 0)
        m_project->zoomOut();
    const float z1 = m_project->zoomLevel();
    // A zoom of 0 from an old file has no canvas point under the cursor to keep.
    if (z0 > 0.0f)
        m_project->setPanOffset(panKeepingPoint(pan, double(z1 / z0), event->position().toPoint()));
    m_project->setZoomLevelFixed(z1, true);
    event->accept();
}

void View::scrollByWheel(QWheelEvent *event)
{
    // A fitted canvas is whole and centred: there is nothing to scroll to.
    if (m_project->zoomToFit())
        return;
    QPointF step = event->pixelDelta();
    if (step.isNull()) {
        // A notch moves the view as far as a graphics view's scroll lines do: a twentieth of it a line.
        const double lines = QApplication::wheelScrollLines() / 120.0;
        step = QPointF(event->angleDelta().x() * lines * width() / 20.0, event->angleDelta().y() * lines * height() / 20.0);
    }
    // Shift turns a vertical wheel sideways.
    if ((event->modifiers() & Qt::ShiftModifier) && qFuzzyIsNull(step.x()))
        step = QPointF(step.y(), 0.0);
    if (step.isNull())
        return;
    // The picture follows the wheel as a page does: forward brings what lies above into view, so the
    // canvas moves down, which is a smaller pan (its y points up).
    m_project->setPanOffset(m_project->panOffset() + QVector2D(float(step.x()), float(-step.y())));
    m_scene->setPan(m_project->panOffset());
    event->accept();
}

bool View::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked)
        endDragTakenAway();
    // The editors on the canvas are no Tab stops: Tab and Shift+Tab go on from the canvas to the window's
    // next and previous controls. Left to the scene, a Tab goes back to the editor that held the keys
    // last, and the scene counts it as taken even where that editor can no longer take them, so every Tab
    // stayed on the canvas. Only the text typed on the canvas, a widget in the scene, keeps its own Tab.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        const QGraphicsItem *focusItem = m_scene->focusItem();
        if (tab && !(focusItem && focusItem->isWidget()))
            return QFrame::event(event);
    }
    return QGraphicsView::event(event);
}

void View::enterEvent(QEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QGraphicsView::enterEvent(event);
}

void View::focusInEvent(QFocusEvent *event)
{
    QGraphicsView::focusInEvent(event);
    viewport()->update();
}

void View::focusOutEvent(QFocusEvent *event)
{
    QGraphicsView::focusOutEvent(event);
    viewport()->update();
}

void View::paintEvent(QPaintEvent *event)
{
    QGraphicsView::paintEvent(event);
    if (!hasFocus())
        return;
    // Keys typed now reach the canvas (Tab brought them, or the pointer over it): its edge says so. The
    // frame is drawn over the screen's picture only, so no render or export holds it.
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    const qreal line = style->size(0.125);
    const QRectF area = viewport()->rect();
    const QColor color = style->color(StyleHelper::ColorKey::FocusBackground);
    QPainter painter(viewport());
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), line), color);
    painter.fillRect(QRectF(area.left(), area.bottom() - line, area.width(), line), color);
    painter.fillRect(QRectF(area.left(), area.top(), line, area.height()), color);
    painter.fillRect(QRectF(area.right() - line, area.top(), line, area.height()), color);
}

void View::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && (event->mimeData()->hasImage() || event->mimeData()->hasUrls())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
    QGraphicsView::dragEnterEvent(event);
}

void View::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && (event->mimeData()->hasImage() || event->mimeData()->hasUrls())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
    QGraphicsView::dragMoveEvent(event);
}

void View::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data && m_scene->isInteractive()) {
        if (data->hasUrls())
            emit urlsDropped(data->urls());
        else if (data->hasImage())
            savePastedImage(data->imageData());
    }
    event->ignore();
    QGraphicsView::dropEvent(event);
}

void View::savePastedImage(const QVariant &imageData)
{
    if (!m_project)
        return;
    const QImage image = qvariant_cast<QImage>(imageData);
    if (image.isNull()) {
        LOG_WARNING("ui_hud") << QStringLiteral("View::dropEvent() The dropped data is not an image");
        return;
    }
    // An unwritable folder is reported by the project itself.
    const QDir folder = m_project->filesFolder();
    const QString path = Project::ProjectFile::pastedImagePath(folder, QDateTime::currentDateTime());
    if (!image.save(path, "PNG")) {
        LOG_WARNING("ui_hud") << QStringLiteral("View::dropEvent() The dropped image could not be saved as") << path;
        return;
    }
    emit imageDropped(path);
}

void View::screenChanged(QScreen *)
{
    const double ratio = devicePixelRatioF();
    if (m_project && !m_project->zoomToFit() && ratio > 0.0) {
        const float guess = float(m_scene->zoom() / (m_scene->devicePixelRatio() / ratio));
        float best = 0.0f;
        float bestDifference = 100.0f;
        for (float key : Project::Project::zoomLevels().keys()) {
            const float difference = std::fabs(key - guess);
            if (difference < bestDifference) {
                bestDifference = difference;
                best = key;
            }
        }
        m_project->setZoomLevelFixed(best, true);
    }
    m_scene->setDevicePixelRatioF(ratio);
    updateItems();
}

} // namespace Hud
