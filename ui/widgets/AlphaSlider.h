#pragma once

#include <QColor>
#include <QSlider>

// A slider whose groove shows a colour fading to transparent over a checkerboard.
class AlphaSlider : public QSlider
{
    Q_OBJECT

public:
    explicit AlphaSlider(QWidget *parent = nullptr);
    AlphaSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setLightTile(bool light);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_lightTile = false;
};
