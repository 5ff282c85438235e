/*
 * Keeps the current value of a dropdown in step with a menu whose entries carry their values as
 * data. Events of the box's parts and of the menu arrive in one event filter, which turns them
 * into a step or into opening the menu. Every change of value ends in the subclass's
 * setCurrentValue; this code never writes the current value itself.
 */
#include "ui/widgets/MenuDropdownBox.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>

MenuDropdownBox::MenuDropdownBox(bool typedMainPart, QWidget *parent)
    : DropdownBoxFrame(parent)
    , m_typedMainPart(typedMainPart)
    , m_menu(new QMenu(this))
    , m_group(new QActionGroup(this))
{
    m_menu->installEventFilter(this);
}

MenuDropdownBox::~MenuDropdownBox()
{
    // The menu is a child and is destroyed only by the base class, when this part of the object is
    // already gone. Cutting the filter and the connections first keeps its last events and signals
    // from arriving here.
    m_menu->removeEventFilter(this);
    disconnect(m_menu, nullptr, this, nullptr);
}

void MenuDropdownBox::reset()
{
    setCurrentValue(m_initialValue);
}

bool MenuDropdownBox::isChoice(const QAction *action) const
{
    return action->data().isValid();
}

QVariantList MenuDropdownBox::choiceValues() const
{
    QVariantList values;
    for (QAction *action : m_menu->actions()) {
        // A value listed twice keeps its first place, so stepping by index cannot get stuck
        // between two equal entries.
        if (isChoice(action) && !values.contains(action->data()))
            values.append(action->data());
    }
    return values;
}

bool MenuDropdownBox::stepThroughChoices(int step)
{
    const QVariantList values = choiceValues();
    const int at = values.indexOf(m_currentValue);
    if (at < 0)
        return false;
    const int to = at + step;
    // With the values 10, 20, 30 and 30 current, a step of 1 gives index 3, which is past the end:
    // the value stays, but the result is still true because 30 is listed.
    if (to >= 0 && to < values.size())
        setCurrentValue(values.at(to));
    return true;
}

void MenuDropdownBox::selectFirstValue()
{
    for (QAction *action : m_menu->actions()) {
        if (isChoice(action)) {
            setCurrentValue(action->data());
            return;
        }
    }
}

void MenuDropdownBox::triggerMenu()
{
    forgetPopupClosingPress();
    QAction *chosen = execMenu(m_menu, m_currentValue);
    // A dismissed menu or an entry without data leaves the value as it was.
    if (chosen && isChoice(chosen))
        setCurrentValue(chosen->data());
}

bool MenuDropdownBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menu && event->type() == QEvent::MouseButtonPress)
        notePopupClosingPress(event, m_typedMainPart);
    if (watched == m_menu && menuLeaveDropsCurrent(m_menu, event, m_currentValue))
        return true;
    if (!isPart(watched))
        return QWidget::eventFilter(watched, event);
    followPartFocus(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        // While the keys do not step, the key is not consumed and goes on to the part.
        if (keysStep()) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Down:
            case Qt::Key_PageDown:
                selectNextValue();
                return true;
            case Qt::Key_Up:
            case Qt::Key_PageUp:
                selectPreviousValue();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // In a typed main part Return finishes the typed entry, so it must reach the part.
                if (!m_typedMainPart || !mainPart()->hasFocus()) {
                    triggerMenu();
                    return true;
                }
                break;
            default:
                break;
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        // The release is passed on to the part even when it has opened the menu.
        if ((!m_typedMainPart || watched == arrowButton()) && releaseOpensPopup(event))
            triggerMenu();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MenuDropdownBox::wheelEvent(QWheelEvent *event)
{
    if (!wheelSteps())
        return;
    if (event->angleDelta().y() > 0)
        selectNextValue();
    else if (event->angleDelta().y() < 0)
        selectPreviousValue();
}
