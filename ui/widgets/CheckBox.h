#pragma once

#include <QCheckBox>

// The program's check box. It toggles on the press of the left button rather than on release, and
// on Return or Enter.
class CheckBox : public QCheckBox
{
public:
    explicit CheckBox(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
