#include "ui/widgets/EditableDropdownBox.h"

#include "ui/shell/StyleHelper.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QWheelEvent>

EditableDropdownBox::EditableDropdownBox(QWidget *parent)
    : QWidget(parent)
{
    StyleHelper::registerResources();
    m_menu = new QMenu(this);
    m_menu->setProperty("type", "tleditabledropdownbox-menu");
    m_customAction = m_menu->addAction(tr("Custom"));
    m_customAction->setData(QStringLiteral("custom"));
    m_menu->addSeparator();
    m_group = new QActionGroup(this);

    m_editor = new QLineEdit(this);
    m_editor->setProperty("type", "tleditabledropdownbox-editor");
    m_editor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_arrowButton = new QPushButton(this);
    m_arrowButton->setProperty("type", "tleditabledropdownbox-button");
    m_arrowButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon/caret-down-normal.png"), QSize(8, 8), QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/icon/caret-down-disabled.png"), QSize(8, 8), QIcon::Disabled);
    m_arrowButton->setIcon(icon);
    m_arrowButton->setIconSize(QSize(8, 8));

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setMargin(0);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    layout->addWidget(m_arrowButton);
    setFocusPolicy(Qt::StrongFocus);
    m_editor->installEventFilter(this);
    m_arrowButton->installEventFilter(this);
    m_menu->installEventFilter(this);
}

EditableDropdownBox::~EditableDropdownBox()
{
    // The editor loses focus while it is destroyed with the box; its editingFinished must not reach a
    // half-destroyed box.
    disconnect(m_editor, nullptr, this, nullptr);
    m_editor->removeEventFilter(this);
    m_arrowButton->removeEventFilter(this);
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
    m_menuWasOpen = false;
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
    m_menu->setMinimumWidth(width());
    for (QAction *action : m_menu->actions()) {
        if (action->data().isValid() && action->data() == m_currentValue) {
            m_menu->setActiveAction(action);
            break;
        }
    }
    m_menu->setFocus(Qt::OtherFocusReason);
    m_menuWasOpen = false;
    QAction *chosen = m_menu->exec(m_editor->mapToGlobal(QPoint(0, m_editor->height())));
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

void EditableDropdownBox::setFocusedProperty(QWidget *widget, bool focused)
{
    widget->setProperty("focused", focused);
    style()->unpolish(widget);
    style()->polish(widget);
}

bool EditableDropdownBox::eventFilter(QObject *watched, QEvent *event)
{
    // The press that closes the open menu comes to the menu first; when it lands on the arrow button,
    // Qt passes it on to the button and the following release must not reopen the menu.
    if (watched == m_menu && event->type() == QEvent::MouseButtonPress) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
        m_menuWasOpen = m_arrowButton->rect().contains(m_arrowButton->mapFromGlobal(global));
    }
    // Grabbing the pointer for a menu opened before sends it a Leave, which would drop the current
    // entry made active for the opening; keeping that entry active is all the Leave would change.
    if (watched == m_menu && event->type() == QEvent::Leave && m_menu->activeAction() &&
        m_menu->activeAction()->data() == m_currentValue)
        return true;
    if (watched != m_editor && watched != m_arrowButton)
        return QWidget::eventFilter(watched, event);
    QWidget *other = watched == m_editor ? static_cast<QWidget *>(m_arrowButton) : static_cast<QWidget *>(m_editor);
    switch (event->type()) {
    case QEvent::FocusIn:
        setFocusedProperty(other, true);
        break;
    case QEvent::FocusOut:
        setFocusedProperty(other, false);
        break;
    case QEvent::KeyPress:
        if (!m_presets.isEmpty() && (m_editor->hasFocus() || m_arrowButton->hasFocus())) {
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
        if (watched == m_arrowButton && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            isEnabled()) {
            if (m_menuWasOpen)
                m_menuWasOpen = false;
            else
                triggerMenu();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void EditableDropdownBox::wheelEvent(QWheelEvent *event)
{
    if (!(m_editor->hasFocus() || m_arrowButton->hasFocus()) || m_presets.isEmpty())
        return;
    if (event->angleDelta().y() > 0)
        selectNextValue();
    else if (event->angleDelta().y() < 0)
        selectPreviousValue();
}

void EditableDropdownBox::focusInEvent(QFocusEvent *event)
{
    setFocusedProperty(m_editor, true);
    setFocusedProperty(m_arrowButton, true);
    QWidget::focusInEvent(event);
}

void EditableDropdownBox::focusOutEvent(QFocusEvent *event)
{
    setFocusedProperty(m_editor, false);
    setFocusedProperty(m_arrowButton, false);
    QWidget::focusOutEvent(event);
}
