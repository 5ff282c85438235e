#pragma once

#include <QPushButton>

// The expand/collapse caret of collapsible sections: a right caret when unchecked, a down caret
// when checked. Callers make it checkable.
class ToggleButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ToggleButton(QWidget *parent = nullptr);
    ~ToggleButton() override;
};
