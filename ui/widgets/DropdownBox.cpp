/*
 * Implements a single-choice box on top of a menu: each option is stored in m_options and mirrored
 * by a checkable menu action that carries the same value as its data. Choosing a value looks up
 * its text in the map, shows it on the button and checks the matching action. setInitialValue does
 * this silently, while setCurrentValue also emits the signals, and the text and step functions end
 * in setCurrentValue.
 */
#include "ui/widgets/DropdownBox.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QVariant>

#include <stdexcept>

DropdownBox::DropdownBox(QWidget *parent)
    : MenuDropdownBox(false, parent)
{
    menu()->setProperty("type", "tldropdownbox-menu");
    menu()->setProperty("qaid", "items-menu");
    // Exclusive, so checking the action of a new value unchecks the previous one.
    actionGroup()->setExclusive(true);

    m_selectedItemButton = new QPushButton(this);
    m_selectedItemButton->setProperty("type", "tldropdownbox-button");
    m_selectedItemButton->setProperty("qaid", "selected-item");
    m_selectedItemButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setParts(m_selectedItemButton, "tldropdownbox-icon");

    setProperty("type", "tldropdownbox");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the box lands on the button, which wheelSteps() asks about.
    setFocusProxy(m_selectedItemButton);
}

DropdownBox::~DropdownBox() = default;

// Style sheets match these properties when a widget is polished, so call this before the box is
// shown, as a subclass constructor can. The arrow button exists once setParts() has run.
void DropdownBox::setPartTypes(const char *menuType, const char *buttonType, const char *iconType)
{
    menu()->setProperty("type", menuType);
    m_selectedItemButton->setProperty("type", buttonType);
    arrowButton()->setProperty("type", iconType);
}

// Adding a value twice replaces its text in the map but appends a second menu entry: after (1,
// "A") and (1, "B"), count() is 1 and the menu has two actions.
void DropdownBox::addOption(const QVariant &value, const QString &text)
{
    m_options[value] = text;
    QAction *action = menu()->addAction(text);
    action->setCheckable(true);
    action->setData(value);
    actionGroup()->addAction(action);
}

// Options enter the menu in the map's key order, not in the order they were inserted.
void DropdownBox::addOptions(const QMap<QVariant, QString> &options)
{
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        addOption(it.key(), it.value());
}

QAction *DropdownBox::addSeparator()
{
    return menu()->addSeparator();
}

// Emits nothing and leaves the button's text as it is until a value is set.
void DropdownBox::clear()
{
    m_options.clear();
    // The menu deletes the entries it owns as it clears, so they leave the group first.
    for (QAction *action : menu()->actions())
        actionGroup()->removeAction(action);
    menu()->clear();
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

// Selects a value without emitting a signal. An unknown value throws before anything has changed.
void DropdownBox::setInitialValue(const QVariant &value)
{
    if (!m_options.contains(value))
        throw std::runtime_error(unknownOptionMessage(QStringLiteral("DropdownBox::setInitialValue()"), value).toUtf8().toStdString());
    m_initialValue = value;
    m_currentValue = value;
    m_selectedItemButton->setText(m_options.value(value));
    setMenuItemChecked(value, true);
}

void DropdownBox::setCurrentValue(const QVariant &value)
{
    if (!m_options.contains(value))
        throw std::runtime_error(unknownOptionMessage(QStringLiteral("DropdownBox::setCurrentValue()"), value).toUtf8().toStdString());
    // State, button and menu are updated before the signals go out, so a slot that reads the box
    // sees the new choice. The signals are sent even when the value is already current.
    forgetPopupClosingPress();
    m_currentValue = value;
    const QString text = m_options.value(value);
    m_selectedItemButton->setText(text);
    setMenuItemChecked(value, true);
    emit valueChanged(value);
    emit textChanged(text);
}

// If several options share the text, the first in key order wins. Without a match the invalid
// QVariant is passed on, which throws unless it was added as an option.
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

void DropdownBox::selectNextValue()
{
    // Nothing chosen yet (or the box was cleared): start at the first option.
    if (!stepThroughChoices(1))
        selectFirstValue();
}

void DropdownBox::selectPreviousValue()
{
    if (stepThroughChoices(-1))
        return;
    // No current choice to step back from: start at the last one, or do nothing in an empty box.
    const QVariantList values = choiceValues();
    if (!values.isEmpty())
        setCurrentValue(values.last());
}

void DropdownBox::setMenuItemChecked(const QVariant &value, bool checked)
{
    for (QAction *action : menu()->actions()) {
        // Separators carry no data; without the validity test an invalid value would match them.
        if (action->data().isValid() && action->data() == value)
            action->setChecked(checked);
    }
}

void DropdownBox::setMenuItemChecked(const QVariant &value)
{
    setMenuItemChecked(value, true);
}

bool DropdownBox::keysStep() const
{
    return !m_options.isEmpty();
}

bool DropdownBox::wheelSteps() const
{
    return m_selectedItemButton->hasFocus() && !m_options.isEmpty();
}
