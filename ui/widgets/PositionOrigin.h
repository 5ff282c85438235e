#pragma once

#include "project/Layer.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>

class QPushButton;

// A small frameless popup with a 3 x 3 grid of buttons, one per anchor point of a rectangle, from
// which the user picks a layer's origin. It hides on a pick, on Escape and when the user clicks
// elsewhere, remembering when it hid for that click, so its owner can tell the click that closed it
// from one meant to reopen it.
class PositionOrigin : public QWidget
{
    Q_OBJECT

public:
    explicit PositionOrigin(QWidget *parent = nullptr);

    // Checks the button of the origin alone; emits nothing.
    void setOrigin(Project::Layer::OriginPoint origin);
    // Places the popup so that its right edge lies at p.x and its top 2 pixels below p (global), or, where
    // that would run past the screen's edges, as near as keeps it whole on the screen beside the control it
    // opens from (global; an empty rectangle for one at p).
    void moveToAnchor(const QPoint &p, const QRect &opener = QRect());
    // Milliseconds since the popup last hid on losing activation, at least 1 once it has; 0 while it never has.
    int msecsSinceHidden() const;

signals:
    void originChanged(Project::Layer::OriginPoint newOrigin);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildForm();
    void pick(Project::Layer::OriginPoint origin);

    // Indexed by origin value.
    std::array<QPushButton *, 9> m_buttons {};
    // Started when the popup last hid on losing activation: on the monotonic clock, which no change of
    // the wall clock (nor midnight) moves.
    QElapsedTimer m_sinceHidden;
};
