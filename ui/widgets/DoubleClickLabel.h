#pragma once

#include <QLabel>

// A label that reports double clicks, for settings whose label resets or edits the value.
class DoubleClickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit DoubleClickLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
