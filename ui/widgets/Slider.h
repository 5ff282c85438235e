#pragma once

#include <QSlider>

// A slider that never takes the mouse wheel, so a wheel over a panel scrolls the panel.
class Slider : public QSlider
{
    Q_OBJECT

public:
    explicit Slider(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};
