#pragma once

#include <QDial>
#include <QPainter>
#include <QPixmap>

// A circular dial whose knob image turns to the angle under the mouse (0 at the top, clockwise).
class RotationDial : public QDial
{
    Q_OBJECT

public:
    explicit RotationDial(QWidget *parent = nullptr);

    int angleAt(const QPoint &point) const;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    QPainter::RenderHints m_renderHints = QPainter::Antialiasing;
    QPixmap m_scaledImage;
    QPixmap m_turnedImage;
    int m_lastPaintedValue = 0;
    int m_lastPaintedWidth = 0;
    int m_lastPaintedHeight = 0;
    qreal m_lastPaintedRatio = 0.0;
};
