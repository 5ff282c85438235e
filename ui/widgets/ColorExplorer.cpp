#include "ui/widgets/ColorExplorer.h"

#include "project/ColorManagement.h"
#include "project/Project.h"
#include "ui/widgets/ColorExplorerPreview.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPen>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QX11Info>

ColorExplorer::ColorExplorer(QWidget *parent)
    : QDialog(parent)
{
    setCursor(Qt::CrossCursor);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ColorExplorer"));
    resize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    setMaximumSize(200, 200);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new QGraphicsView(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_preview->setMinimumSize(1, 1);
    m_preview->setMaximumSize(500, 500);
    m_preview->setStyleSheet(QStringLiteral("border:none;\nmargin:20px;"));
    layout->addWidget(m_preview);
    setWindowTitle(QCoreApplication::translate("ColorExplorer", "Form"));

    m_preview->setScene(&m_scene);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_previewItem = new ColorExplorerPreview(m_scene.sceneRect());
    m_previewItem->setPos(0, 0);
    m_scene.addItem(m_previewItem);
    // The grid lies above the magnified pixels; the cell of the reported pixel is outlined in red.
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            QPen pen(i == m_centerColumn && j == m_centerRow ? m_centerOutlineColor : m_gridColor);
            pen.setCosmetic(true);
            m_scene.addRect(10 * i, 10 * j, 10, 10, pen, Qt::NoBrush);
        }
    }
    const QMargins margins = m_preview->contentsMargins();
    resize(120 + margins.left() + margins.right(), 120 + margins.top() + margins.bottom());
    m_preview->resize(120, 120);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(60);
    connect(m_refreshTimer, &QTimer::timeout, this, &ColorExplorer::refresh);
}

ColorExplorer::~ColorExplorer()
{
    m_scene.removeItem(m_previewItem);
    delete m_previewItem;
}

int ColorExplorer::currentRenderingIntent()
{
    // The application object publishes its open project as the property "currentProject".
    if (QCoreApplication *application = QCoreApplication::instance()) {
        if (auto *project = qobject_cast<Project::Project *>(application->property("currentProject").value<QObject *>()))
            return project->renderingIntent();
    }
    return ColorManagement::PERCEPTUAL;
}

void ColorExplorer::start()
{
    QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setStyleSheet(QStringLiteral("background: transparent;"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Take the colour under the cursor now, so that a release right after the start reports it
    // rather than an invalid colour.
    refresh();
    m_refreshTimer->start();
    show();
    grabMouse();
}

void ColorExplorer::refresh()
{
    const QPoint cursor = QCursor::pos();
    // The cursor lies over the window's transparent margin. Where the windowing system draws no
    // translucency (X11 without a compositing manager) that margin is opaque and would be grabbed
    // as the picked colour, so the window keeps clear of the grabbed area instead.
    const bool opaqueMargin = QX11Info::isPlatformX11() && !QX11Info::isCompositingManagerRunning();
    const int offset = opaqueMargin ? 6 : -10;
    move(cursor.x() + offset, cursor.y() + offset);
    QScreen *screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        return;
    const int side = static_cast<int>(12.0 / screen->devicePixelRatio());
    const QImage image = screen->grabWindow(0, cursor.x() - 7, cursor.y() - 7, side, side).toImage();
    if (image.isNull())
        return;
    m_previewItem->setRect(0, 0, 120, 120);
    m_previewItem->setPixmap(QPixmap::fromImage(image.scaled(120, 120, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    m_previewItem->update();
    if (!image.valid(m_centerColumn, m_centerRow))
        return;
    const QColor screenColor(image.pixel(m_centerColumn, m_centerRow));
    const QColor opaque(screenColor.red(), screenColor.green(), screenColor.blue(), 255);
    m_selectedColor = ColorManagement::fromDisplayColor(opaque, cursor, currentRenderingIntent());
}

void ColorExplorer::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
    // No colour has been read yet (no screen under the cursor): there is nothing to report.
    if (!m_selectedColor.isValid())
        return;
    emit colorChanged(m_selectedColor);
    QTimer::singleShot(300, this, &ColorExplorer::finish);
}

void ColorExplorer::mouseDoubleClickEvent(QMouseEvent *event)
{
    QDialog::mouseDoubleClickEvent(event);
    if (!m_selectedColor.isValid())
        return;
    emit colorAccepted(m_selectedColor);
    finish();
}

void ColorExplorer::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    releaseMouse();
    m_refreshTimer->stop();
}

void ColorExplorer::finish()
{
    releaseMouse();
    hide();
    m_refreshTimer->stop();
}
