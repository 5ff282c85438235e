#include "ui/widgets/EditableDropdownBox.h"

#include "ui/widgets/UndoLineEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QFocusEvent>
#include <QMenu>
#include <QPushButton>

EditableDropdownBox::EditableDropdownBox(QWidget *parent)
    : MenuDropdownBox(true, parent)
{
    menu()->setProperty("type", "tleditabledropdownbox-menu");
    m_customAction = menu()->addAction(tr("Custom"));
    m_customAction->setData(QStringLiteral("custom"));
    menu()->addSeparator();

    // The document's history, not the typed text's, answers the undo and redo keys, as in the number fields.
    m_editor = new UndoLineEdit(this);
    m_editor->setProperty("type", "tleditabledropdownbox-editor");
    m_editor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setParts(m_editor, "tleditabledropdownbox-button");

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

EditableDropdownBox::~EditableDropdownBox()
{
    // The editor loses focus while it is destroyed with the box; its editingFinished must not reach a
    // half-destroyed box.
    disconnect(m_editor, nullptr, this, nullptr);
}

void EditableDropdownBox::addOptions(const QMap<QVariant, QString> &options)
{
    for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
        m_presets[it.key()] = it.value();
        QAction *action = menu()->addAction(it.value());
        action->setData(it.key());
        actionGroup()->addAction(action);
    }
}

void EditableDropdownBox::setCurrentValue(const QVariant &value)
{
    forgetPopupClosingPress();
    m_currentValue = value;
    const QString text = textOf(value);
    m_editor->setText(text);
    emit valueChanged(value);
    emit textChanged(text);
}

QString EditableDropdownBox::textOf(const QVariant &value) const
{
    return m_presets.contains(value) ? m_presets.value(value) : value.toString();
}

void EditableDropdownBox::setCurrentText(const QString &text)
{
    m_editor->setText(text);
}

void EditableDropdownBox::focusInEvent(QFocusEvent *event)
{
    MenuDropdownBox::focusInEvent(event);
    // Tab, Shift+Tab or a press on the frame bring the keyboard to the box: the value is typed in the
    // editor, which takes it with the reason, so that Tab selects the value for the keys to replace.
    m_editor->setFocus(event->reason());
}

// The "Custom" entry only marks a typed value.
bool EditableDropdownBox::isChoice(const QAction *action) const
{
    return action != m_customAction && action->data().isValid();
}

void EditableDropdownBox::selectNextValue()
{
    if (m_presets.isEmpty())
        return;
    if (!m_currentValue.isValid() || m_currentValue.isNull())
        selectFirstValue();
    stepThroughChoices(1);
}

void EditableDropdownBox::selectPreviousValue()
{
    if (m_presets.isEmpty())
        return;
    if (!m_currentValue.isValid() || m_currentValue.isNull())
        selectFirstValue();
    stepThroughChoices(-1);
}

bool EditableDropdownBox::keysStep() const
{
    return !m_presets.isEmpty() && (m_editor->hasFocus() || arrowButton()->hasFocus());
}

bool EditableDropdownBox::wheelSteps() const
{
    return keysStep();
}
