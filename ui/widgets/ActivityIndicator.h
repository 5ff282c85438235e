#pragma once

#include <QColor>
#include <QWidget>

// The spinning busy indicator: twelve spokes, one fully opaque and the others fading behind it,
// turning by 30 degrees every delay milliseconds.
class ActivityIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool isAnimating() const { return m_timerId != -1; }

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int newDelay);
    void setDisplayWhenStopped(bool newState);
    void setColor(const QColor &newColor);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_angle = 0;
    int m_timerId = -1;
    int m_delay = 40;
    bool m_displayWhenStopped = false;
    QColor m_color = Qt::gray;
};
