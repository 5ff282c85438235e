#include "ui/widgets/VisualTabOrder.h"

#include "ui/widgets/WidgetListItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// A widget whose focus goes on to a widget around it (the viewport of a view) is no stop of its own.
bool takesTab(const QWidget *widget)
{
    QWidget *proxy = widget->focusProxy();
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && (!proxy || widget->isAncestorOf(proxy));
}

// The place of a layout's item as the user reads it: row and column in a grid or form, the index
// elsewhere (backwards in a box laid out right to left or bottom to top).
std::pair<int, int> readingPlace(QLayout *layout, int index)
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return {row, column};
    }
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        int row = 0;
        QFormLayout::ItemRole role = QFormLayout::LabelRole;
        form->getItemPosition(index, &row, &role);
        return {row, int(role)};
    }
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        const QBoxLayout::Direction direction = box->direction();
        if (direction == QBoxLayout::RightToLeft || direction == QBoxLayout::BottomToTop)
            return {-index, 0};
    }
    return {index, 0};
}

void appendLaidOut(QLayout *layout, const QWidget *parent, QList<QWidget *> &ordered)
{
    QList<int> indices;
    for (int i = 0; i < layout->count(); ++i)
        indices << i;
    std::stable_sort(indices.begin(), indices.end(),
                     [layout](int a, int b) { return readingPlace(layout, a) < readingPlace(layout, b); });
    for (int index : indices) {
        QLayoutItem *item = layout->itemAt(index);
        if (QWidget *widget = item->widget()) {
            if (widget->parentWidget() == parent)
                ordered << widget;
        } else if (QLayout *inner = item->layout()) {
            appendLaidOut(inner, parent, ordered);
        }
    }
}

// The child widgets as shown: those of the layout in its order, then any placed by hand, by position.
QList<QWidget *> childrenInOrder(const QWidget *parent)
{
    QList<QWidget *> ordered;
    if (QLayout *layout = parent->layout())
        appendLaidOut(layout, parent, ordered);
    QList<QWidget *> placedByHand;
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !ordered.contains(widget))
            placedByHand << widget;
    }
    std::stable_sort(placedByHand.begin(), placedByHand.end(), [](const QWidget *a, const QWidget *b) {
        return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
    });
    return ordered + placedByHand;
}

// One walk of a region: its stops, and how many of them come before a widget the walk meets that is
// no stop itself (a container, a label), so that Tab from there goes on to the next stop.
struct Walk
{
    QWidget *target = nullptr;
    int stopsBeforeTarget = -1;
    QList<QWidget *> stops;

    void visit(QWidget *widget, bool isRegion)
    {
        if (!isRegion && (widget->isWindow() || !widget->isVisible() || !widget->isEnabled()))
            return;
        if (widget == target)
            stopsBeforeTarget = stops.size();
        if (!isRegion && takesTab(widget)) {
            stops << widget;
            if (!qobject_cast<WidgetListItem *>(widget))
                return;
        }
        for (QWidget *child : childrenInOrder(widget))
            visit(child, false);
    }
};

const char oneStopGroup[] = "oneStopGroup";

// Keeps an exclusive group one stop: its checked button takes Tab and clicks, the others clicks alone.
class GroupStopKeeper : public QObject
{
public:
    explicit GroupStopKeeper(QButtonGroup *group)
        : QObject(group)
        , m_group(group)
    {
    }

    // Makes the checked button the stop; while none is, the one given (the one that has the keys now),
    // else the stop as it was, else the first button.
    void follow(QAbstractButton *withKeys)
    {
        const QList<QAbstractButton *> buttons = m_group->buttons();
        QAbstractButton *stop = m_group->checkedButton();
        if (!stop)
            stop = withKeys;
        if (!stop) {
            const auto current = std::find_if(buttons.begin(), buttons.end(), [](const QAbstractButton *button) {
                return button->focusPolicy() & Qt::TabFocus;
            });
            stop = current != buttons.end() ? *current : buttons.value(0);
        }
        for (QAbstractButton *button : buttons)
            button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && !m_group->checkedButton())
            follow(qobject_cast<QAbstractButton *>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    QButtonGroup *m_group;
};

void focusStop(QWidget *stop, bool forwards)
{
    stop->setFocus(forwards ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    VisualTabOrder::scrollIntoView(stop);
}

} // namespace

namespace VisualTabOrder {

QList<QWidget *> stops(QWidget *region)
{
    Walk walk;
    if (region && region->isVisible())
        walk.visit(region, true);
    return walk.stops;
}

bool step(QWidget *region, bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (!region || !focus || (focus != region && !region->isAncestorOf(focus)) || !region->isVisible())
        return false;
    Walk walk;
    walk.target = focus;
    walk.visit(region, true);

    int to = -1;
    int at = walk.stops.indexOf(focus);
    // A part of a control stands at its control's place.
    for (QWidget *holder = focus; at < 0 && walk.stopsBeforeTarget < 0 && holder && holder != region;
         holder = holder->parentWidget())
        at = walk.stops.indexOf(holder);
    if (at >= 0)
        to = next ? at + 1 : at - 1;
    else if (walk.stopsBeforeTarget >= 0)
        to = next ? walk.stopsBeforeTarget : walk.stopsBeforeTarget - 1;
    for (; to >= 0 && to < walk.stops.size(); to += next ? 1 : -1) {
        QWidget *stop = walk.stops.at(to);
        focusStop(stop, next);
        // A list row may hand the focus on to a control of its own (a row that opens its editor): going
        // back, that would return the focus to where it came from, so the stop before the row takes it.
        QWidget *now = QApplication::focusWidget();
        const bool handedOn = qobject_cast<WidgetListItem *>(stop) && now != stop && stop->isAncestorOf(now);
        if (next || !handedOn)
            return true;
    }
    return false;
}

bool enter(QWidget *region, bool first)
{
    const QList<QWidget *> all = stops(region);
    if (all.isEmpty())
        return false;
    focusStop(first ? all.first() : all.last(), first);
    return true;
}

void scrollIntoView(QWidget *widget)
{
    for (QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
            continue;
        QRect shown(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
        shown.setWidth(std::min(shown.width(), area->viewport()->width()));
        shown.setHeight(std::min(shown.height(), area->viewport()->height()));
        area->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 1, shown.height() / 2 + 1);
    }
}

void makeOneStop(QButtonGroup *group)
{
    auto *stopKeeper = static_cast<GroupStopKeeper *>(group->property(oneStopGroup).value<QObject *>());
    if (!stopKeeper) {
        stopKeeper = new GroupStopKeeper(group);
        group->setProperty(oneStopGroup, QVariant::fromValue<QObject *>(stopKeeper));
        QObject::connect(group, qOverload<QAbstractButton *, bool>(&QButtonGroup::buttonToggled), stopKeeper,
                         [stopKeeper] { stopKeeper->follow(nullptr); });
    }
    // Made one stop again, a group takes in the buttons added since.
    for (QAbstractButton *button : group->buttons())
        button->installEventFilter(stopKeeper);
    stopKeeper->follow(nullptr);
}

bool passedOver(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    return button && button->group() && button->group()->property(oneStopGroup).value<QObject *>()
           && !(button->focusPolicy() & Qt::TabFocus);
}

} // namespace VisualTabOrder
