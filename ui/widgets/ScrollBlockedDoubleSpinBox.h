#pragma once

#include <QDoubleSpinBox>
#include <QPoint>

class QMouseEvent;

// The inner field of DoubleSpinBox: read-only at rest and scrubbed by vertical drags, edited as text
// after a plain click; takes the wheel only while focused so unfocused fields let panels scroll.
class ScrollBlockedDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit ScrollBlockedDoubleSpinBox(QWidget *parent = nullptr);

    void setSmartStep(double step) { m_smartStep = step; }
    double smartStep() const { return m_smartStep; }
    void setSmallStep(double step) { m_smallStep = step; }
    double smallStep() const { return m_smallStep; }
    void setBigStep(double step) { m_bigStep = step; }
    double bigStep() const { return m_bigStep; }

    // The field's text editor, for owners and automation.
    using QDoubleSpinBox::lineEdit;

    bool eventFilter(QObject *watched, QEvent *event) override;
    QString textFromValue(double value) const override;

    // The value in fixed notation with at most maxDecimals and at least minDecimals decimals.
    static QString formatTrimmedNumber(double value, int maxDecimals, int minDecimals);

public slots:
    void handleScrubMove(QMouseEvent *event, QPoint startingPoint);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void startEditing();

    double m_scrubValue = 0.0;
    bool m_dragged = false;
    QPoint m_lastDragPoint;
    double m_smartStep = 10.0;
    double m_smallStep = 0.0;
    double m_bigStep = 0.0;
};
