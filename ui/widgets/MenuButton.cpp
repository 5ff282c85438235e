/*
 * Runs a menu modally under the button each time the button is released. Setting a menu ties the
 * release signal to showMenu, which works out the place from the alignment and the two widths.
 */
#include "ui/widgets/MenuButton.h"

#include "ui/widgets/WidgetResources.h"

#include <QIcon>
#include <QMenu>

MenuButton::MenuButton(QWidget *parent)
    : QPushButton(parent)
{
}

MenuButton::~MenuButton() = default;

void MenuButton::setMenu(QMenu *menu)
{
    // Replacing a menu must not stack a second connection.
    disconnect(this, &QPushButton::released, this, &MenuButton::showMenu);
    // The pointer is guarded: a menu deleted by its owner reads as null, and showMenu then does
    // nothing.
    m_menu = menu;
    if (m_menu)
        connect(this, &QPushButton::released, this, &MenuButton::showMenu);
}

void MenuButton::showCaret()
{
    setIconSize(QSize(8, 8));
    QIcon caret;
    registerWidgetResources();
    caret.addFile(QStringLiteral(":/images/icon/caret-down-normal.png"), QSize(), QIcon::Normal);
    caret.addFile(QStringLiteral(":/images/icon/caret-down-normal@2x.png"), QSize(), QIcon::Normal);
    caret.addFile(QStringLiteral(":/images/icon/caret-down-disabled.png"), QSize(), QIcon::Disabled);
    caret.addFile(QStringLiteral(":/images/icon/caret-down-disabled@2x.png"), QSize(), QIcon::Disabled);
    setIcon(caret);
    setLayoutDirection(Qt::RightToLeft);
}

void MenuButton::setMenuAlignment(int alignment)
{
    m_menuAlignment = alignment;
}

void MenuButton::showMenu()
{
    if (!m_menu || m_menu->isVisible())
        return;
    m_menu->adjustSize();
    m_menu->setFocus(Qt::OtherFocusReason);
    // With right alignment, a button 100 wide and a menu 160 wide give x = -60, so the menu
    // reaches out to the left.
    const int x = m_menuAlignment == 1 ? width() - m_menu->sizeHint().width() : 0;
    m_menu->exec(mapToGlobal(QPoint(x, height())));
}
