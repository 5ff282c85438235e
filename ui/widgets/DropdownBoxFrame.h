#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QPoint;
class QPushButton;
class QVariant;

// The row every dropdown control is made of: a main part showing the current choice (a button or an
// editor) with the arrow button beside it, styled as one control, so focus on either part marks both.
// Also the pieces the menu-based boxes share: opening the menu on the current entry below the main
// part, and the text of the error for a value that is not an option.
class DropdownBoxFrame : public QWidget
{
    Q_OBJECT

public:
    ~DropdownBoxFrame() override;

    QPushButton *arrowButton() const { return m_arrowButton; }

protected:
    explicit DropdownBoxFrame(QWidget *parent);

    // Builds the arrow button (style sheet type arrowType) after the main part, so the tab order runs
    // main part then arrow, lays both out in a row and watches both through eventFilter().
    void setParts(QWidget *mainPart, const char *arrowType);
    QWidget *mainPart() const { return m_mainPart; }
    bool isPart(const QObject *object) const;
    // For eventFilter(): focus entering or leaving one part marks the other part too.
    void followPartFocus(QObject *watched, QEvent *event);
    // Sets a style state on both parts and re-polishes them.
    void setPartsState(const char *name, bool value);
    static void setPartState(QWidget *part, const char *name, bool value);

    // The press that closes an open popup reaches the popup first; when it lands on the parts (or,
    // with arrowOnly, on the arrow), Qt passes it on to them and the release of that click must not
    // reopen the popup. For eventFilter() on the popup, with a mouse press.
    void notePopupClosingPress(QEvent *press, bool arrowOnly = false);
    // For eventFilter() on a part, with a mouse release: whether it is a left click of an enabled
    // box that should open the popup (not the release of the press that closed it).
    bool releaseOpensPopup(QEvent *release);
    // The popup opened or a value was chosen: no closing press is pending.
    void forgetPopupClosingPress() { m_closingPressOnParts = false; }

    // Opens menu below the main part, at least as wide as the box, with the entry holding current
    // made active; returns the chosen action or nullptr.
    QAction *execMenu(QMenu *menu, const QVariant &current);
    // For eventFilter() on the menu: grabbing the pointer for a menu opened before sends it a Leave,
    // which would drop the entry made active for the opening. True when the Leave is to be swallowed.
    static bool menuLeaveDropsCurrent(QMenu *menu, QEvent *event, const QVariant &current);

    // "<operation> Unknown dropdown option <value> [type <type>], element <name> in <parent>."
    QString unknownOptionMessage(const QString &operation, const QVariant &value) const;
    // "element <name> in <parent>.": where in the window the failing box sits.
    QString elementDescription() const;

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static bool pressIsOn(const QWidget *widget, const QPoint &globalPosition);

    QWidget *m_mainPart = nullptr;
    QPushButton *m_arrowButton = nullptr;
    bool m_closingPressOnParts = false;
};
