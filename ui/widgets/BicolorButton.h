#pragma once

#include <QColor>
#include <QPushButton>

// A button split diagonally into two colour swatches over a checkerboard: the first colour in the
// upper-left half, the second in the lower-right half.
class BicolorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BicolorButton(QWidget *parent = nullptr);

    void setFirstColor(const QColor &color);
    void setSecondColor(const QColor &color);
    QColor firstColor() const { return m_firstColor; }
    QColor secondColor() const { return m_secondColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_firstColor;
    QColor m_secondColor;
};
