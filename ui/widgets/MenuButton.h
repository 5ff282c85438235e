#pragma once

#include <QPointer>
#include <QPushButton>

class QMenu;

// A push button that drops a menu below itself on release.
class MenuButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MenuButton(QWidget *parent = nullptr);
    ~MenuButton() override;

    // Hides QPushButton::setMenu: the menu runs modally from showMenu instead of Qt's own popup.
    void setMenu(QMenu *menu);
    // Shows a down caret to the right of the text.
    void showCaret();
    // 0: the menu's left edge under the button's left edge; 1: right edges aligned.
    void setMenuAlignment(int alignment);

public slots:
    void showMenu();

private:
    QPointer<QMenu> m_menu;
    int m_menuAlignment = 0;
};
