#pragma once

#include "ui/widgets/SpinBoxFrame.h"

#include <QAbstractSpinBox>

class ScrollBlockedQSpinBox;

// The integer number field: optional prefix (text or icon), a scrubbable number and an optional
// suffix in one row.
class SpinBox : public SpinBoxFrame
{
    Q_OBJECT

public:
    explicit SpinBox(QWidget *parent = nullptr);

    void setValue(int value);
    int value() const;
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setSingleStep(int step);
    void setSmartStep(int step);
    void setAlignment(Qt::Alignment alignment);
    void setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols);
    // The light look of forms on light backgrounds; set while the owner is built.
    void setLightStyle(bool light);

    ScrollBlockedQSpinBox *spinBox() const { return m_spinBox; }

signals:
    void valueChanged(int value);

protected:
    void stepPage(int pages) override;
    void stepForKey(int direction, Qt::KeyboardModifiers modifiers) override;
    void stepForWheel(int notches, Qt::KeyboardModifiers modifiers) override;

private:
    void stepBy(int amount);

    ScrollBlockedQSpinBox *m_spinBox;
    int m_smartStep = 1;
};
