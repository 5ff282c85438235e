#pragma once

#include <QWidget>

// The column of side panels beside the canvas, the widget of its scroll area. Tab and Shift+Tab walk
// the controls of all its panels as they are shown, from the first panel's to the last one's, each
// scrolled into view; past them the window goes on. When the window's own Tab order gives the column
// the focus, its first control takes it (its last one for Shift+Tab).
class SidePanelColumn : public QWidget
{
    Q_OBJECT

public:
    explicit SidePanelColumn(QWidget *parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
};
