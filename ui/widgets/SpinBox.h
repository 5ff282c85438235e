#pragma once

#include "ui/widgets/NumberSpinBox.h"

#include <QAbstractSpinBox>

class ScrollBlockedQSpinBox;

// The integer number field: optional prefix (text or icon), a scrubbable number and an optional
// suffix in one row.
class SpinBox : public NumberSpinBox<ScrollBlockedQSpinBox, int>
{
    Q_OBJECT

public:
    explicit SpinBox(QWidget *parent = nullptr);

    void setAlignment(Qt::Alignment alignment);
    void setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols);
    // The light look of forms on light backgrounds; set while the owner is built.
    void setLightStyle(bool light);

signals:
    void valueChanged(int value);

protected:
    void stepForKey(int direction, Qt::KeyboardModifiers modifiers) override;
    void stepForWheel(int notches, Qt::KeyboardModifiers modifiers) override;
};
