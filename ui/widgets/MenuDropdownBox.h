#pragma once

#include "ui/widgets/DropdownBoxFrame.h"

#include <QVariant>

class QActionGroup;
class QMenu;

// What the dropdowns that offer their choices in a menu share: the menu and its action group, the
// current and the initial value with the signals that report a new one, opening the menu on a click
// or Return, and stepping through the choices with the arrow keys, Page Up / Page Down and the
// wheel in the order the menu lists the choices. A choice is a menu entry holding its value as data.
// The subclass decides what a value shows, where a step starts from a value the menu does not list,
// and when the keys and the wheel step.
class MenuDropdownBox : public DropdownBoxFrame
{
    Q_OBJECT

public:
    ~MenuDropdownBox() override;

    QVariant currentValue() const { return m_currentValue; }
    QMenu *menu() const { return m_menu; }
    virtual void setCurrentValue(const QVariant &value) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void valueChanged(const QVariant &);
    void textChanged(const QString &);

public slots:
    void reset();
    void selectFirstValue();

protected slots:
    void triggerMenu();

protected:
    // A main part that takes typing keeps a press on it and Return for itself: only the arrow opens
    // the menu, and Return opens it only while the main part is not being typed in.
    MenuDropdownBox(bool typedMainPart, QWidget *parent);

    QActionGroup *actionGroup() const { return m_group; }
    // Whether a menu entry is a choice that can be made current.
    virtual bool isChoice(const QAction *action) const;
    // The values of the choices in the order the menu lists them, a value listed twice once.
    QVariantList choiceValues() const;
    // Makes the choice listed step places after (or, negative, before) the current value current;
    // nothing past either end. False, with nothing done, when the current value is not listed.
    bool stepThroughChoices(int step);
    virtual void selectNextValue() = 0;
    virtual void selectPreviousValue() = 0;
    // Whether a step key pressed on a part, or a wheel turn over the box, steps the value now.
    virtual bool keysStep() const = 0;
    virtual bool wheelSteps() const = 0;

    void wheelEvent(QWheelEvent *event) override;

    QVariant m_initialValue{0};
    QVariant m_currentValue;

private:
    bool m_typedMainPart;
    QMenu *m_menu;
    QActionGroup *m_group;
};
