/*
 * Lays out the main part and the arrow button as one control and holds the popup logic for
 * subclasses. A subclass calls setParts once, before anything that touches the parts, and routes
 * events from its eventFilter to the helpers here. A press that closes the popup is noted in
 * m_closingPressOnParts, and the release that follows uses up that note instead of opening the
 * popup again.
 */
#include "ui/widgets/DropdownBoxFrame.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/WidgetResources.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

DropdownBoxFrame::DropdownBoxFrame(QWidget *parent)
    : QWidget(parent)
{
    StyleHelper::registerResources();
}

// The parts are child widgets, deleted later by QWidget's destructor, so their filters come off
// while this object can still do it. The test covers a box whose setParts() was never called.
DropdownBoxFrame::~DropdownBoxFrame()
{
    if (m_mainPart) {
        m_mainPart->removeEventFilter(this);
        m_arrowButton->removeEventFilter(this);
    }
}

void DropdownBoxFrame::setParts(QWidget *mainPart, const char *arrowType)
{
    m_mainPart = mainPart;
    m_arrowButton = new QPushButton(this);
    m_arrowButton->setProperty("type", arrowType);
    m_arrowButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QIcon icon;
    // The icon paths point into these resources, so they are registered before the icon uses them.
    registerWidgetResources();
    icon.addFile(QStringLiteral(":/images/icon/caret-down-normal.png"), QSize(8, 8), QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/icon/caret-down-disabled.png"), QSize(8, 8), QIcon::Disabled);
    m_arrowButton->setIcon(icon);
    m_arrowButton->setIconSize(QSize(8, 8));

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_mainPart);
    layout->addWidget(m_arrowButton);
    m_mainPart->installEventFilter(this);
    m_arrowButton->installEventFilter(this);
}

bool DropdownBoxFrame::isPart(const QObject *object) const
{
    return object && (object == m_mainPart || object == m_arrowButton);
}

void DropdownBoxFrame::followPartFocus(QObject *watched, QEvent *event)
{
    if (!isPart(watched) || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
        return;
    // The part with the focus has its own focus state; the other one is told through the "focused"
    // property.
    QWidget *other = watched == m_mainPart ? static_cast<QWidget *>(m_arrowButton) : m_mainPart;
    setPartState(other, "focused", event->type() == QEvent::FocusIn);
}

void DropdownBoxFrame::setPartState(QWidget *part, const char *name, bool value)
{
    part->setProperty(name, value);
    // Style sheet rules on a dynamic property are not re-evaluated when it changes, so the part is
    // polished anew.
    part->style()->unpolish(part);
    part->style()->polish(part);
}

void DropdownBoxFrame::setPartsState(const char *name, bool value)
{
    setPartState(m_mainPart, name, value);
    setPartState(m_arrowButton, name, value);
}

// For a widget 80 by 20 at global (100, 50), a press at (110, 60) maps to (10, 10) and is inside.
bool DropdownBoxFrame::pressIsOn(const QWidget *widget, const QPoint &globalPosition)
{
    return widget->rect().contains(widget->mapFromGlobal(globalPosition));
}

// The event must be a mouse event, as the cast is unchecked. Each press overwrites the flag, so
// one that lands elsewhere clears it.
void DropdownBoxFrame::notePopupClosingPress(QEvent *press, bool arrowOnly)
{
    const QPoint global = static_cast<QMouseEvent *>(press)->globalPos();
    m_closingPressOnParts = pressIsOn(m_arrowButton, global) || (!arrowOnly && pressIsOn(m_mainPart, global));
}

bool DropdownBoxFrame::releaseOpensPopup(QEvent *release)
{
    if (static_cast<QMouseEvent *>(release)->button() != Qt::LeftButton || !isEnabled())
        return false;
    // Clicking the arrow of an open popup sets the flag with the press; its release clears it and
    // returns false, and the next click opens the popup. Releases rejected above leave the flag as
    // it is.
    if (m_closingPressOnParts) {
        m_closingPressOnParts = false;
        return false;
    }
    return true;
}

QAction *DropdownBoxFrame::execMenu(QMenu *menu, const QVariant &current)
{
    menu->setMinimumWidth(width());
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        // Entries without data are passed over, so an invalid current value activates none of
        // them.
        if (action->data().isValid() && action->data() == current) {
            menu->setActiveAction(action);
            break;
        }
    }
    menu->setFocus(Qt::OtherFocusReason);
    // Blocks until the menu closes. For a main part 24 pixels high the menu starts at y = 24, the
    // first row below it.
    return menu->exec(m_mainPart->mapToGlobal(QPoint(0, m_mainPart->height())));
}

// Once another entry is active, a Leave is let through as usual.
bool DropdownBoxFrame::menuLeaveDropsCurrent(QMenu *menu, QEvent *event, const QVariant &current)
{
    return event->type() == QEvent::Leave && menu->activeAction() && menu->activeAction()->data() == current;
}

QString DropdownBoxFrame::elementDescription() const
{
    return QStringLiteral("element ") + objectName() + QStringLiteral(" in ") +
           (parent() ? parent()->objectName() : QStringLiteral("[no parent]")) + QStringLiteral(".");
}

// Value 7 refused in box "sizeBox" inside "panel" reads "DropdownBox::setCurrentValue() Unknown
// dropdown option 7 [type int], element sizeBox in panel."
QString DropdownBoxFrame::unknownOptionMessage(const QString &operation, const QVariant &value) const
{
    const char *typeName = value.typeName();
    return operation + QStringLiteral(" Unknown dropdown option ") + value.toString() + QStringLiteral(" [type ") +
           (typeName ? QString::fromLatin1(typeName) : QStringLiteral("invalid")) + QStringLiteral("], ") +
           elementDescription();
}

void DropdownBoxFrame::focusInEvent(QFocusEvent *event)
{
    setPartsState("focused", true);
    QWidget::focusInEvent(event);
}

void DropdownBoxFrame::focusOutEvent(QFocusEvent *event)
{
    setPartsState("focused", false);
    QWidget::focusOutEvent(event);
}
