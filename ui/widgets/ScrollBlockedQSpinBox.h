#pragma once

#include <QPoint>
#include <QSpinBox>

class QMouseEvent;

// The inner field of SpinBox: the integer twin of ScrollBlockedDoubleSpinBox.
class ScrollBlockedQSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit ScrollBlockedQSpinBox(QWidget *parent = nullptr);

    void setSmartStep(int step) { m_smartStep = step; }
    int smartStep() const { return m_smartStep; }

    // The field's text editor, for owners and automation.
    using QSpinBox::lineEdit;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void handleScrubMove(QMouseEvent *event, QPoint startingPoint);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_scrubValue = 0;
    int m_smartStep = 10;
    bool m_dragged = false;
    QPoint m_lastDragPoint;
};
