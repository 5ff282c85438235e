#include "ui/widgets/ColorPickerBoard.h"

#include "ui/widgets/ColorPickerBoardBackground.h"
#include "ui/widgets/HighDpiPixmap.h"
#include "ui/widgets/WidgetResources.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>

#include <algorithm>

ColorPickerBoard::ColorPickerBoard(QWidget *parent)
    : QGraphicsView(parent)
{
    registerWidgetResources();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *scene = new QGraphicsScene(this);
    scene->setSceneRect(0, 0, width(), height());
    setScene(scene);
    m_background = new ColorPickerBoardBackground(scene->sceneRect());
    m_background->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    scene->addItem(m_background);
    m_marker = scene->addPixmap(QPixmap());
    setMarkerPosition(QPoint(1000, 0));
}

void ColorPickerBoard::setHue(int hue)
{
    if (hue == m_hue)
        return;
    m_hue = hue;
    m_background->setHue(std::max(0, std::min(360, hue)));
    m_background->update();
}

void ColorPickerBoard::setMarkerPosition(const QPoint &point)
{
    if (point == m_markerPoint)
        return;
    const QPoint bounded(std::max(0, std::min(width(), point.x())), std::max(0, std::min(height(), point.y())));
    m_markerPoint = bounded;
    // Loaded for the board's current screen; Qt's pixmap cache keeps this cheap while dragging.
    const QPixmap pixmap = highDpiPixmap(bounded.y() > height() * 0.5 ? QStringLiteral(":/images/icon/point-white.png")
                                                                      : QStringLiteral(":/images/icon/point-black.png"),
                                         devicePixelRatioF());
    m_marker->setPixmap(pixmap);
    const QSize size = logicalSize(pixmap);
    m_marker->setPos(bounded.x() - static_cast<int>(size.width() * 0.5),
                     bounded.y() - static_cast<int>(size.height() * 0.5));
}

void ColorPickerBoard::emitSelectedColor()
{
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    emit selectedColor(QColor::fromHsv(m_hue, m_markerPoint.x() * 255 / w, 255 - m_markerPoint.y() * 255 / h, 255));
}

void ColorPickerBoard::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    setMarkerPosition(event->pos());
    emitSelectedColor();
}

void ColorPickerBoard::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    setMarkerPosition(event->pos());
    emitSelectedColor();
}

void ColorPickerBoard::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    scene()->setSceneRect(0, 0, width(), height());
    m_background->setRect(scene()->sceneRect());
    m_markerPoint = QPoint(width() - 1, 0);
}
