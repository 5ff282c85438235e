#pragma once

#include "ui/widgets/ScrollBlockedSpinBoxBase.h"

#include <QSpinBox>

// The inner field of SpinBox: the integer twin of ScrollBlockedDoubleSpinBox.
class ScrollBlockedQSpinBox : public ScrollBlockedSpinBoxBase<QSpinBox, int>
{
    Q_OBJECT

public:
    explicit ScrollBlockedQSpinBox(QWidget *parent = nullptr);

public slots:
    void handleScrubMove(QMouseEvent *event, QPoint startingPoint) override;
};
