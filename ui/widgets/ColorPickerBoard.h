#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QPoint>

class ColorPickerBoardBackground;
class QGraphicsPixmapItem;

// The saturation x value board of the colour picker with a marker at the chosen point.
class ColorPickerBoard : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ColorPickerBoard(QWidget *parent = nullptr);

    void setHue(int hue);
    int hue() const { return m_hue; }
    // Bounded to the board (width and height inclusive).
    void setMarkerPosition(const QPoint &point);
    QPoint markerPoint() const { return m_markerPoint; }
    void emitSelectedColor();

signals:
    void selectedColor(QColor selectedColor);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Puts the marker's picture over the point, within the board's shown area.
    void placeMarker(const QPoint &point);

    ColorPickerBoardBackground *m_background;
    QGraphicsPixmapItem *m_marker;
    QPoint m_markerPoint{0, 0};
    int m_hue = 0;
};
