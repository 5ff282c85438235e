#pragma once

#include <QCheckBox>

// The eye-shaped visibility box of effect rows; Return or Enter toggles it on release.
class VisibilityButton : public QCheckBox
{
public:
    explicit VisibilityButton(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
