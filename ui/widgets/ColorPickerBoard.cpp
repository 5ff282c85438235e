/*
 * Draws the saturation by value plane of one hue and turns mouse positions on it into colours. A
 * press or drag goes through setMarkerPosition, which bounds the point and chooses the marker's
 * picture, and then emitSelectedColor, which reads that point back as a colour. The scene is kept
 * the size of the widget, so scene units and widget pixels agree. Setting the hue or the marker
 * from outside emits nothing.
 */
#include "ui/widgets/ColorPickerBoard.h"

#include "ui/widgets/ColorPickerBoardBackground.h"
#include "ui/widgets/HighDpiPixmap.h"
#include "ui/widgets/WidgetResources.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPolygonF>
#include <QRect>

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
    // Bounded to the board's width, this is full saturation at full value. It has to differ from
    // the initial 0, 0, or the early return would leave the marker without a picture.
    setMarkerPosition(QPoint(1000, 0));
}

void ColorPickerBoard::setHue(int hue)
{
    if (hue == m_hue)
        return;
    m_hue = hue;
    m_background->setHue(std::max(0, std::min(360, hue)));
    // The item paints from a cache, so a newly stored hue shows only after an update.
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
    placeMarker(bounded);
}

void ColorPickerBoard::placeMarker(const QPoint &point)
{
    // Centred on the chosen point, but kept whole inside the part of the board that shows: at the
    // board's edges and corners the marker leans inward rather than being cut off.
    const QSize size = logicalSize(m_marker->pixmap());
    // A picture 16 pixels wide for a point at x 0 would start at -8 and is moved to 0.
    const QRect shown = mapToScene(viewport()->rect()).boundingRect().toAlignedRect();
    const int x = point.x() - static_cast<int>(size.width() * 0.5);
    const int y = point.y() - static_cast<int>(size.height() * 0.5);
    m_marker->setPos(std::max(shown.left(), std::min(shown.left() + shown.width() - size.width(), x)),
                     std::max(shown.top(), std::min(shown.top() + shown.height() - size.height(), y)));
}

void ColorPickerBoard::emitSelectedColor()
{
    // A board of no size divides by 1. On a 200 by 100 board the point 50, 25 gives saturation 63
    // (50 * 255 / 200) and value 192 (255 - 63).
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
    const QPoint shownPoint = m_markerPoint;
    QGraphicsView::resizeEvent(event);
    scene()->setSceneRect(0, 0, width(), height());
    m_background->setRect(scene()->sceneRect());
    m_markerPoint = QPoint(width() - 1, 0);
    placeMarker(shownPoint);
}
