#pragma once

#include <QPushButton>

class QTimer;

// A push button that reports a press held for 200 ms with longReleased instead of a click.
class LongPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit LongPushButton(QWidget *parent = nullptr);

signals:
    void longReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void stopPressTimer();

    QTimer *m_pressTimer = nullptr;
};
