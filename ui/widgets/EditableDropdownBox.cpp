#include "ui/widgets/EditableDropdownBox.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>

EditableDropdownBox::EditableDropdownBox(QWidget *parent)
    : DropdownBoxFrame(parent)
{
    m_menu = new QMenu(this);
    m_menu->setProperty("type", "tleditabledropdownbox-menu");
    m_customAction = m_menu->addAction(tr("Custom"));
    m_customAction->setData(QStringLiteral("custom"));
    m_menu->addSeparator();
    m_group = new QActionGroup(this);

    m_editor = new QLineEdit(this);
    m_editor->setProperty("type", "tleditabledropdownbox-editor");
    m_editor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setParts(m_editor, "tleditabledropdownbox-button");

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    m_menu->installEventFilter(this);
}

EditableDropdownBox::~EditableDropdownBox()
{
    // The editor loses focus while it is destroyed with the box; its editingFinished must not reach a
    // half-destroyed box.
    disconnect(m_editor, nullptr, this, nullptr);
    m_menu->removeEventFilter(this);
}

void EditableDropdownBox::addOptions(const QMap<QVariant, QString> &options)
{
    for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
        m_presets[it.key()] = it.value();
        QAction *action = m_menu->addAction(it.value());
        action->setData(it.key());
        m_group->addAction(action);
    }
}

QVariant EditableDropdownBox::currentValue() const
{
    return m_currentValue;
}

void EditableDropdownBox::reset()
{
    setCurrentValue(m_initialValue);
}

void EditableDropdownBox::setCurrentValue(const QVariant &value)
{
    forgetPopupClosingPress();
    m_currentValue = value;
    const QString text = m_presets.contains(value) ? m_presets.value(value) : value.toString();
    m_editor->setText(text);
    emit valueChanged(value);
    emit textChanged(text);
}

void EditableDropdownBox::setCurrentText(const QString &text)
{
    m_editor->setText(text);
}

void EditableDropdownBox::selectFirstValue()
{
    for (QAction *action : m_menu->actions()) {
        if (action != m_customAction && action->data().isValid()) {
            setCurrentValue(action->data());
            return;
        }
    }
}

void EditableDropdownBox::triggerMenu()
{
    forgetPopupClosingPress();
    QAction *chosen = execMenu(m_menu, m_currentValue);
    if (chosen && chosen != m_customAction && chosen->data().isValid())
        setCurrentValue(chosen->data());
}

void EditableDropdownBox::selectNextValue()
{
    if (m_presets.isEmpty())
        return;
    if (!m_currentValue.isValid() || m_currentValue.isNull())
        selectFirstValue();
    auto it = m_presets.constFind(m_currentValue);
    if (it == m_presets.constEnd())
        return;
    ++it;
    if (it != m_presets.constEnd())
        setCurrentValue(it.key());
}

void EditableDropdownBox::selectPreviousValue()
{
    if (m_presets.isEmpty())
        return;
    if (!m_currentValue.isValid() || m_currentValue.isNull())
        selectFirstValue();
    auto it = m_presets.constFind(m_currentValue);
    if (it == m_presets.constEnd() || it == m_presets.constBegin())
        return;
    --it;
    setCurrentValue(it.key());
}

bool EditableDropdownBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only the arrow opens the menu: a press on the editor is left to the editor.
    if (watched == m_menu && event->type() == QEvent::MouseButtonPress)
        notePopupClosingPress(event, true);
    if (watched == m_menu && menuLeaveDropsCurrent(m_menu, event, m_currentValue))
        return true;
    if (!isPart(watched))
        return QWidget::eventFilter(watched, event);
    followPartFocus(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_presets.isEmpty() && (m_editor->hasFocus() || arrowButton()->hasFocus())) {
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
                // In the editor Return finishes the typed entry, so it must reach the line edit.
                if (!m_editor->hasFocus()) {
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
        if (watched == arrowButton() && releaseOpensPopup(event))
            triggerMenu();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void EditableDropdownBox::wheelEvent(QWheelEvent *event)
{
    if (!(m_editor->hasFocus() || arrowButton()->hasFocus()) || m_presets.isEmpty())
        return;
    if (event->angleDelta().y() > 0)
        selectNextValue();
    else if (event->angleDelta().y() < 0)
        selectPreviousValue();
}
