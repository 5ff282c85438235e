#pragma once

#include "ui/widgets/ScrollBlockedSpinBoxBase.h"

#include <QDoubleSpinBox>

// The inner field of DoubleSpinBox: read-only at rest and scrubbed by vertical drags, edited as text
// after a plain click; takes the wheel only while focused so unfocused fields let panels scroll.
class ScrollBlockedDoubleSpinBox : public ScrollBlockedSpinBoxBase<QDoubleSpinBox, double>
{
    Q_OBJECT

public:
    explicit ScrollBlockedDoubleSpinBox(QWidget *parent = nullptr);

    void setSmallStep(double step) { m_smallStep = step; }
    double smallStep() const { return m_smallStep; }
    void setBigStep(double step) { m_bigStep = step; }
    double bigStep() const { return m_bigStep; }

    QString textFromValue(double value) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The value in fixed notation with at most maxDecimals and at least minDecimals decimals.
    static QString formatTrimmedNumber(double value, int maxDecimals, int minDecimals);

public slots:
    void handleScrubMove(QMouseEvent *event, QPoint startingPoint) override;

protected:
    void startEditing() override;
    QString measuredText(double value) const override;

private:
    double m_smallStep = 0.0;
    double m_bigStep = 0.0;
    // Set while the base class measures its range for the size hints.
    mutable bool m_measuring = false;
};
