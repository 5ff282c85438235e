#include "ui/widgets/DropdownBox.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>
#include <QVariant>

#include <stdexcept>

DropdownBox::DropdownBox(QWidget *parent)
    : DropdownBoxFrame(parent)
{
    m_menu = new QMenu(this);
    m_menu->setProperty("type", "tldropdownbox-menu");
    m_menu->setProperty("qaid", "items-menu");
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);

    m_selectedItemButton = new QPushButton(this);
    m_selectedItemButton->setProperty("type", "tldropdownbox-button");
    m_selectedItemButton->setProperty("qaid", "selected-item");
    m_selectedItemButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setParts(m_selectedItemButton, "tldropdownbox-icon");

    setProperty("type", "tldropdownbox");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_selectedItemButton);
    m_menu->installEventFilter(this);
}

DropdownBox::~DropdownBox()
{
    m_menu->removeEventFilter(this);
    disconnect(m_menu, nullptr, this, nullptr);
}

void DropdownBox::setPartTypes(const char *menuType, const char *buttonType, const char *iconType)
{
    m_menu->setProperty("type", menuType);
    m_selectedItemButton->setProperty("type", buttonType);
    arrowButton()->setProperty("type", iconType);
}

void DropdownBox::addOption(const QVariant &value, const QString &text)
{
    m_options[value] = text;
    QAction *action = m_menu->addAction(text);
    action->setCheckable(true);
    action->setData(value);
    m_group->addAction(action);
}

void DropdownBox::addOptions(const QMap<QVariant, QString> &options)
{
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        addOption(it.key(), it.value());
}

QAction *DropdownBox::addSeparator()
{
    return m_menu->addSeparator();
}

void DropdownBox::clear()
{
    m_options.clear();
    // The menu deletes the entries it owns as it clears, so they leave the group first.
    for (QAction *action : m_menu->actions())
        m_group->removeAction(action);
    m_menu->clear();
    m_currentValue = -1;
    m_initialValue = 0;
}

bool DropdownBox::hasOption(const QVariant &value) const
{
    return m_options.contains(value);
}

int DropdownBox::count() const
{
    return m_options.size();
}

QVariant DropdownBox::currentValue() const
{
    return m_currentValue;
}

QMenu *DropdownBox::menu() const
{
    return m_menu;
}

void DropdownBox::setInitialValue(const QVariant &value)
{
    if (!m_options.contains(value))
        throw std::runtime_error(unknownOptionMessage(QStringLiteral("DropdownBox::setInitialValue()"), value).toUtf8().toStdString());
    m_initialValue = value;
    m_currentValue = value;
    m_selectedItemButton->setText(m_options.value(value));
    setMenuItemChecked(value, true);
}

void DropdownBox::reset()
{
    setCurrentValue(m_initialValue);
}

void DropdownBox::setCurrentValue(const QVariant &value)
{
    if (!m_options.contains(value))
        throw std::runtime_error(unknownOptionMessage(QStringLiteral("DropdownBox::setCurrentValue()"), value).toUtf8().toStdString());
    forgetPopupClosingPress();
    m_currentValue = value;
    const QString text = m_options.value(value);
    m_selectedItemButton->setText(text);
    setMenuItemChecked(value, true);
    emit valueChanged(value);
    emit textChanged(text);
}

void DropdownBox::setCurrentText(const QString &text)
{
    for (auto it = m_options.constBegin(); it != m_options.constEnd(); ++it) {
        if (it.value() == text) {
            setCurrentValue(it.key());
            return;
        }
    }
    setCurrentValue(QVariant());
}

void DropdownBox::selectFirstValue()
{
    for (QAction *action : m_menu->actions()) {
        if (action->data().isValid()) {
            setCurrentValue(action->data());
            return;
        }
    }
}

void DropdownBox::triggerMenu()
{
    forgetPopupClosingPress();
    QAction *chosen = execMenu(m_menu, m_currentValue);
    if (chosen && chosen->data().isValid())
        setCurrentValue(chosen->data());
}

void DropdownBox::selectNextValue()
{
    auto it = m_options.constFind(m_currentValue);
    if (it == m_options.constEnd()) {
        // Nothing chosen yet (or the box was cleared): start at the first option.
        if (!m_options.isEmpty())
            setCurrentValue(m_options.firstKey());
        return;
    }
    ++it;
    if (it != m_options.constEnd())
        setCurrentValue(it.key());
}

void DropdownBox::selectPreviousValue()
{
    if (m_options.isEmpty())
        return;
    auto it = m_options.constFind(m_currentValue);
    if (it == m_options.constEnd()) {
        setCurrentValue(m_options.lastKey());
        return;
    }
    if (it == m_options.constBegin())
        return;
    --it;
    setCurrentValue(it.key());
}

void DropdownBox::setMenuItemChecked(const QVariant &value, bool checked)
{
    for (QAction *action : m_menu->actions()) {
        if (action->data().isValid() && action->data() == value)
            action->setChecked(checked);
    }
}

void DropdownBox::setMenuItemChecked(const QVariant &value)
{
    setMenuItemChecked(value, true);
}

bool DropdownBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menu && event->type() == QEvent::MouseButtonPress)
        notePopupClosingPress(event);
    if (watched == m_menu && menuLeaveDropsCurrent(m_menu, event, m_currentValue))
        return true;
    if (!isPart(watched))
        return QWidget::eventFilter(watched, event);
    followPartFocus(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_options.isEmpty()) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Down:
            case Qt::Key_PageDown:
                selectNextValue();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                triggerMenu();
                return true;
            case Qt::Key_Up:
            case Qt::Key_PageUp:
                selectPreviousValue();
                return true;
            default:
                break;
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (releaseOpensPopup(event))
            triggerMenu();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DropdownBox::wheelEvent(QWheelEvent *event)
{
    if (!m_selectedItemButton->hasFocus() || m_options.isEmpty())
        return;
    if (event->angleDelta().y() > 0)
        selectNextValue();
    else if (event->angleDelta().y() < 0)
        selectPreviousValue();
}
