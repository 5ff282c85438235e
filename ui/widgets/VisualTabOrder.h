#pragma once

#include <QList>

class QButtonGroup;
class QWidget;

// The keyboard order of a region of a window as the user sees it: the controls that Tab reaches (focus
// policy with Tab focus), shown and enabled, in the order the layouts place them, top to bottom and
// left to right. A control is one stop: the parts it is made of (the field of a number input, the
// button of a drop-down) are its own. A list row is a stop of its own, and the controls on it follow.
namespace VisualTabOrder {

QList<QWidget *> stops(QWidget *region);

// Moves the keyboard focus from the focus widget to the next or previous stop of the region and
// scrolls that into view. False, moving nothing, past the region's first or last stop and when the
// focus is not in the region. Going back, a list row that hands the focus on to a control of its own
// is passed over.
bool step(QWidget *region, bool next);

// Gives the focus to the region's first (or last) stop; false when it has none.
bool enter(QWidget *region, bool first);

// Scrolls the scroll areas around the widget until it shows; one taller than the view shows its top.
void scrollIntoView(QWidget *widget);

// Makes the buttons of an exclusive group one stop, as a group of radio buttons is: Tab reaches its
// checked button alone (while none is checked, the one that last had the keys, the first at the start),
// the arrow keys step through the group, choosing as they go, and a click chooses a button and gives
// it the keys. The stop follows the choice however it is made. A group that gains buttons is made one
// stop again after.
void makeOneStop(QButtonGroup *group);

// Whether a chain of stops listed by hand passes over the widget: a button of a group made one stop
// that is not the group's stop.
bool passedOver(const QWidget *widget);

} // namespace VisualTabOrder
