/*
 * Stacks rows in a vertical layout and keeps m_rows in the same order, so an index means the same
 * place in both. The selected state lives in the rows; the list finds it by scanning them and
 * reports changes through selectionChanged. A mouse press selects a row and prepares a drag, and a
 * move beyond the drag distance runs it. The list under the drag fills its drop tables on enter,
 * looks them up on each move and passes the row to moveWidget on drop. The list starts hidden,
 * shows itself when a row comes in and hides when a deletion leaves it empty.
 */
#include "ui/widgets/WidgetList.h"

#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/WidgetListItem.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

WidgetList::WidgetList(QWidget *parent)
    : QWidget(parent)
{
    // Lets the list type that selectionChanged carries pass through queued connections and
    // QVariant.
    qRegisterMetaType<QList<WidgetListItem *>>();
    m_layout = new QVBoxLayout;
    setLayout(m_layout);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &WidgetList::updateLayout);
    setAcceptDrops(true);

    // A child outside the layout, so it can lie over the boundary between two rows without taking
    // space among them.
    m_dropIndicator = new QWidget(this);
    m_dropIndicator->setProperty("type", "tllist-dropindicator");
    m_dropIndicator->hide();
    hide();
}

int WidgetList::count() const
{
    return m_rows.size();
}

// Leaves the row given as except in its state, so a caller about to select that row need not turn
// it off and on. With nothing selected it returns early and sends no signal.
void WidgetList::clearSelection(bool emitSignal, WidgetListItem *except)
{
    if (m_selectionMode == 0 || !hasSelection())
        return;
    const QList<WidgetListItem *> previous = selectedWidgets();
    for (WidgetListItem *row : qAsConst(m_rows)) {
        if (row == except)
            continue;
        row->setSelected(false);
        row->repolish();
    }
    if (emitSignal && !previous.isEmpty())
        emit selectionChanged({}, previous);
    update();
}

// The first row that is selected or has the focus wins: with the focus on row 1 and row 3 selected
// the answer is 1.
int WidgetList::currentIndex(int defaultIndex) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->isSelected() || m_rows.at(i)->hasFocus())
            return i;
    }
    return defaultIndex;
}

bool WidgetList::hasSelection() const
{
    if (m_selectionMode == 0)
        return false;
    for (WidgetListItem *row : m_rows) {
        if (row->isSelected())
            return true;
    }
    return false;
}

QList<WidgetListItem *> WidgetList::selectedWidgets() const
{
    QList<WidgetListItem *> selected;
    if (m_selectionMode == 0)
        return selected;
    for (WidgetListItem *row : m_rows) {
        if (row->isSelected())
            selected.append(row);
    }
    return selected;
}

QList<QPair<int, WidgetListItem *>> WidgetList::selectedWidgetsWithIndex() const
{
    QList<QPair<int, WidgetListItem *>> selected;
    if (m_selectionMode == 0)
        return selected;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->isSelected())
            selected.append({i, m_rows.at(i)});
    }
    return selected;
}

void WidgetList::setDragEnabled(bool enabled)
{
    m_dragEnabled = enabled;
}

// Hides QWidget's function of the same name, which is not virtual, and sets the layout's margins
// instead. They hold until updateLayout next runs, which sets margins and spacing anew.
void WidgetList::setContentsMargins(int left, int top, int right, int bottom)
{
    m_layout->setContentsMargins(left, top, right, bottom);
}

void WidgetList::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

void WidgetList::setSelectionMode(int mode)
{
    m_selectionMode = mode;
    clearSelection(true, nullptr);
}

// Adds up the size hints, not the heights the rows have at the moment; spacing and margins are
// left out.
int WidgetList::contentHeight() const
{
    int height = 0;
    for (int i = 0; i < m_layout->count(); ++i)
        height += m_layout->itemAt(i)->sizeHint().height();
    return height;
}

int WidgetList::freeSpaceAbove() const
{
    const QMargins margins = m_layout->contentsMargins();
    const int free = height() - (margins.top() + margins.bottom() + contentHeight());
    return free > 0 ? free : 0;
}

// Turns a y into a row index through the tables that dragEnterEvent fills. While they are empty
// the answer is -1, which dropEvent takes as no place to drop.
int WidgetList::dropIndexAt(int y) const
{
    if (m_dropPositions.size() != m_dropIndices.size() || m_dropPositions.isEmpty())
        return -1;
    const int slot = dropPositionAt(y);
    return slot < 0 ? -1 : m_dropIndices.at(slot);
}

// The boundary (index into the drop tables) that a drop at y targets, or -1.
int WidgetList::dropPositionAt(int y) const
{
    if (m_dropPositions.isEmpty())
        return -1;
    if (y <= freeSpaceAbove())
        return 0;
    if (y >= m_dropPositions.last())
        return m_dropPositions.size() - 1;
    // The last boundary strictly above y wins: with boundaries at 4, 30, 56 and 82, a y of 40
    // gives 1. A y above the first boundary that the checks before did not catch stays at -1.
    int found = -1;
    for (int i = 0; i < m_dropPositions.size(); ++i) {
        if (m_dropPositions.at(i) < y)
            found = i;
    }
    return found;
}

QString WidgetList::mimeType() const
{
    return QStringLiteral("application/com.tallux.app.unknown");
}

QByteArray WidgetList::mimeData(int) const
{
    return QByteArray();
}

// The default row has no parent, and by that dropEvent knows it may delete a row that found no
// place. An override that returns a row already in a list keeps it out of that deletion.
WidgetListItem *WidgetList::widgetFromMimeData(const QByteArray &)
{
    return new WidgetListItem;
}

void WidgetList::setWidgetSelected(WidgetListItem *widget, bool keepExistingSelection)
{
    if (m_selectionMode == 0 || !widget)
        return;
    const QList<WidgetListItem *> previous = selectedWidgets();
    // Selecting the row that is already the whole selection changes nothing, so no signal goes
    // out.
    if (previous.size() == 1 && previous.first() == widget)
        return;
    if (keepExistingSelection) {
        widget->setSelected(true);
        emit selectionChanged(selectedWidgets(), {});
    } else {
        clearSelection(false, widget);
        widget->setSelected(true);
        emit selectionChanged({widget}, previous);
    }
    widget->repolish();
}

// Without keepExistingSelection the row becomes the whole selection and the anchor. With it, Ctrl
// adds the row and moves the anchor there, while Shift selects the range from the anchor and
// leaves the anchor where it was.
void WidgetList::setWidgetSelectedAndFocused(WidgetListItem *widget, bool keepExistingSelection,
                                             Qt::KeyboardModifiers modifiers)
{
    if (m_selectionMode == 0 || !widget)
        return;
    const QList<WidgetListItem *> previous = selectedWidgets();
    if (previous.size() == 1 && previous.first() == widget)
        return;

    if (keepExistingSelection) {
        if (modifiers & Qt::ControlModifier) {
            widget->setSelected(true);
            widget->setFocus(Qt::OtherFocusReason);
            m_anchor = widget;
        } else if (m_anchor && (modifiers & Qt::ShiftModifier)) {
            // With the anchor on row 1, Shift on row 4 selects 1 to 4, and Shift on row 2 after
            // that selects 1 to 2, as rows outside the range are deselected. An anchor no longer
            // among the rows has index -1, and the selection stays as it was.
            const int anchorIndex = indexOf(m_anchor);
            const int widgetIndex = indexOf(widget);
            if (anchorIndex >= 0 && widgetIndex >= 0) {
                const int low = qMin(anchorIndex, widgetIndex);
                const int high = qMax(anchorIndex, widgetIndex);
                for (int i = 0; i < m_rows.size(); ++i)
                    m_rows.at(i)->setSelected(i >= low && i <= high);
                m_rows.at(high)->setFocus(Qt::OtherFocusReason);
            }
        }
        emit selectionChanged(selectedWidgets(), {});
    } else {
        clearSelection(false, nullptr);
        widget->setSelected(true);
        widget->setFocus(Qt::OtherFocusReason);
        m_anchor = widget;
        emit selectionChanged({widget}, previous);
    }
    // A range or a cleared selection can change many rows, so all are polished again, not the
    // given one alone.
    for (WidgetListItem *row : qAsConst(m_rows))
        row->repolish();
}

int WidgetList::indexOf(WidgetListItem *widget) const
{
    return m_rows.indexOf(widget);
}

WidgetListItem *WidgetList::widgetAt(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return nullptr;
    return m_rows.at(index);
}

// Needs a row that is not null, which both callers check first. They call it before the row joins
// m_rows, so clearSelection reaches the older rows alone and the new one is selected separately.
void WidgetList::selectAlone(WidgetListItem *widget)
{
    if (m_selectionMode == 0)
        return;
    const QList<WidgetListItem *> previous = selectedWidgets();
    clearSelection(false, nullptr);
    widget->setSelected(true);
    const QList<WidgetListItem *> now{widget};
    if (previous != now)
        emit selectionChanged(now, previous);
}

// The second half of a pair: the caller has switched updates off, and this switches them on again
// once the event loop runs. Rows added in one go are thus painted together. With the list as the
// timer's context, nothing runs if the list is destroyed before.
void WidgetList::showLaterWithUpdates()
{
    QTimer::singleShot(1, this, [this]() {
        show();
        setUpdatesEnabled(true);
    });
}

void WidgetList::addWidget(WidgetListItem *widget, bool setSelected)
{
    if (!widget)
        return;
    setUpdatesEnabled(false);
    // selectionChanged goes out before itemsChanged here, at a time when count() and indexOf() do
    // not know the row yet.
    if (setSelected)
        selectAlone(widget);
    m_rows.append(widget);
    emit itemsChanged();
    m_layout->addWidget(widget);
    widget->show();
    showLaterWithUpdates();
}

void WidgetList::addWidgetAt(WidgetListItem *widget, int index, bool setSelected)
{
    // An index equal to count() is valid and puts the row at the end; a larger or negative one
    // leaves the list as it is.
    if (!widget || index < 0 || index > count())
        return;
    if (setSelected)
        selectAlone(widget);
    m_rows.insert(index, widget);
    emit itemsChanged();
    m_layout->insertWidget(index, widget);
    widget->show();
    show();
}

// Takes the row out of both orders but neither deletes it nor changes its parent. A row that is in
// neither passes through without effect, which lets moveWidget take in new rows as well as move
// old ones.
void WidgetList::takeRow(WidgetListItem *widget)
{
    m_layout->removeWidget(widget);
    m_rows.removeAll(widget);
}

void WidgetList::moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy)
{
    Q_UNUSED(fromIndex)
    Q_UNUSED(isCopy)
    if (!widget)
        return;
    takeRow(widget);
    // A negative target would leave the row in no list at all; it goes to the top instead.
    toIndex = qMax(0, toIndex);
    // Counted after the row is out, so toIndex is the row's final place. In A, B, C, moving A to 1
    // gives B, A, C; moving A to 2 exceeds the last index left, 1, and appends it: B, C, A.
    const int n = m_rows.size();
    if (toIndex > n - 1) {
        setUpdatesEnabled(false);
        m_rows.append(widget);
        emit itemsChanged();
        m_layout->addWidget(widget);
        widget->show();
        showLaterWithUpdates();
    } else {
        m_rows.insert(toIndex, widget);
        emit itemsChanged();
        m_layout->insertWidget(toIndex, widget);
        widget->show();
        show();
    }
}

void WidgetList::deleteWidget(WidgetListItem *widget)
{
    if (!widget || !m_rows.contains(widget))
        return;
    setUpdatesEnabled(false);
    // Once out of the layout the row is still a child of the list until deleteLater takes effect,
    // so it must be hidden to vanish now.
    widget->hide();
    // Out of the rows at once, so no later step (deleteAllWidgets, a drop) can reach it again.
    takeRow(widget);
    widget->deleteLater();
    // itemsChanged comes after the call has returned, unlike in addWidget and moveWidget, while
    // count() is already lower at once.
    QTimer::singleShot(1, this, [this]() {
        emit itemsChanged();
        if (m_rows.isEmpty())
            hide();
        setUpdatesEnabled(true);
    });
}

void WidgetList::deleteAllWidgets()
{
    // Done while the rows still exist, since selectionChanged hands out pointers to the deselected
    // ones, and the loop below deletes them immediately.
    clearSelection(true, nullptr);
    while (!m_rows.isEmpty()) {
        WidgetListItem *row = m_rows.takeFirst();
        m_layout->removeWidget(row);
        delete row;
    }
    emit itemsChanged();
    if (m_rows.isEmpty())
        hide();
}

// Runs in the constructor and again whenever the style reports an update, so the gap follows the
// style's sizes. The gap is cut down to whole pixels.
void WidgetList::updateLayout()
{
    const std::shared_ptr<StyleHelper> styleHelper = StyleHelper::shared();
    const int gap = int(styleHelper->size(0.45));
    m_layout->setContentsMargins(0, gap, 0, gap);
    m_layout->setSpacing(gap);
}

void WidgetList::mousePressEvent(QMouseEvent *event)
{
    if (m_selectionMode == 0) {
        event->ignore();
        return;
    }
    const int y = event->pos().y();
    WidgetListItem *pressed = nullptr;
    // Only the height counts, so a press beside a row still hits it, while one in the gap between
    // two rows hits none.
    for (WidgetListItem *row : qAsConst(m_rows)) {
        if (row->geometry().top() <= y && y <= row->geometry().bottom()) {
            pressed = row;
            break;
        }
    }
    if (!pressed)
        return;
    // Only mode 2 heeds Ctrl and Shift; in mode 1 a press with them replaces the selection like a
    // plain one.
    const bool keep = m_selectionMode == 2 && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
    setWidgetSelectedAndFocused(pressed, keep, event->modifiers());

    if (event->button() == Qt::LeftButton && m_dragEnabled) {
        m_dragIndex = indexOf(pressed);
        m_dragRow = pressed;
        m_dragStartPosition = event->pos();
        // The row is drawn in full first and then copied at half opacity onto a transparent
        // pixmap, so that the drag image lets the rows below show through.
        QPixmap rendered(pressed->size());
        pressed->render(&rendered, QPoint(0, 0), QRegion(),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_dragPixmap = QPixmap(pressed->size());
        m_dragPixmap.fill(Qt::transparent);
        QPainter painter(&m_dragPixmap);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, rendered);
    }
}

void WidgetList::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selectionMode == 0 || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    if (m_dragIndex == -1)
        return;
    if ((event->pos() - m_dragStartPosition).manhattanLength() < QApplication::startDragDistance())
        return;

    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setData(mimeType(), mimeData(m_dragIndex));
    drag->setMimeData(data);
    drag->setPixmap(m_dragPixmap);
    // exec returns only when the drag has ended, and dropEvent may have run on this list by then.
    // A row moved to another target is deleted here, as the target has its own; one dropped on
    // this list was dealt with there. m_dragRow is null if the row was destroyed meanwhile.
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction);
    if (result == Qt::MoveAction && drag->target() != this && m_dragRow)
        deleteWidget(m_dragRow);
    m_dragIndex = -1;
    m_dragRow = nullptr;
}

void WidgetList::keyPressEvent(QKeyEvent *event)
{
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_A) {
        for (WidgetListItem *row : qAsConst(m_rows))
            row->setSelected(true);
        emit selectionChanged(selectedWidgets(), {});
        for (WidgetListItem *row : qAsConst(m_rows))
            row->repolish();
    }
    // Accepts keys it has no use for as well, so they do not go on to the parent widget.
    event->accept();
}

// A QWidget subclass has to draw PE_Widget itself for a style sheet's background and border to
// appear.
void WidgetList::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void WidgetList::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(mimeType()))
        return;
    event->acceptProposedAction();
    m_dropPositions.clear();
    m_dropIndices.clear();
    bool afterDragged = false;
    // Builds one boundary per row and two for the dragged one: tops up to it, bottoms after it.
    // With row 1 of three dragged, the positions are top 0, top 1, bottom 1 and bottom 2, and the
    // indices 0, 1, 1, 2. For a drag from elsewhere m_dragIndex is -1, so all are tops.
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRect geometry = m_rows.at(i)->geometry();
        if (i == m_dragIndex) {
            m_dropPositions << geometry.top() << geometry.bottom();
            m_dropIndices << i << i;
            afterDragged = true;
        } else {
            m_dropPositions << (afterDragged ? geometry.bottom() : geometry.top());
            m_dropIndices << i;
        }
    }
}

void WidgetList::dragMoveEvent(QDragMoveEvent *event)
{
    const int y = event->pos().y();
    // Both boundaries of the dragged row lead to its own index, where a drop would move nothing,
    // so no line is shown.
    if (dropIndexAt(y) == m_dragIndex) {
        m_dropIndicator->hide();
        return;
    }
    const int slot = dropPositionAt(y);
    if (slot < 0) {
        m_dropIndicator->hide();
        return;
    }
    // Two pixels high and starting one above the boundary: for a boundary at 40 it covers 39 and
    // 40.
    m_dropIndicator->setGeometry(0, m_dropPositions.at(slot) - 1, width(), 2);
    m_dropIndicator->raise();
    m_dropIndicator->show();
}

void WidgetList::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropIndicator->hide();
}

void WidgetList::dropEvent(QDropEvent *event)
{
    m_dropIndicator->hide();
    const QMimeData *data = event->mimeData();
    if (!data)
        return;
    if (data->hasFormat(mimeType()))
        event->acceptProposedAction();
    WidgetListItem *widget = widgetFromMimeData(data->data(mimeType()));
    if (widget) {
        const int index = dropIndexAt(event->pos().y());
        if (index != -1 && index < count() && widgetAt(index) != widget)
            moveWidget(widget, m_dragIndex, index, event->proposedAction() == Qt::CopyAction);
        else if (!widget->parent())
            delete widget; // a row made for this drop that found no place
    }
    // Ends the drag for a drop on this list; mouseMoveEvent resets it too, for a drag that ended
    // elsewhere or was given up.
    m_dragIndex = -1;
}
