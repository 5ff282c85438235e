#pragma once

#include "ui/widgets/DropdownBoxFrame.h"

#include <QMap>
#include <QVariant>

class QAction;
class QActionGroup;
class QMenu;
class QPushButton;

// The single-choice control: a button showing the current option, an arrow button and a menu of
// options. Options are (value, text) pairs; choices are reported by value. Setting a value that is
// not an option throws std::runtime_error; callers that feed stored values catch it.
class DropdownBox : public DropdownBoxFrame
{
    Q_OBJECT

public:
    explicit DropdownBox(QWidget *parent = nullptr);
    ~DropdownBox() override;

    void addOption(const QVariant &value, const QString &text);
    void addOptions(const QMap<QVariant, QString> &options);
    QAction *addSeparator();
    void clear();
    bool hasOption(const QVariant &value) const;
    int count() const;
    QVariant currentValue() const;
    QMenu *menu() const;
    void setInitialValue(const QVariant &value);

    QPushButton *selectedItemButton() const { return m_selectedItemButton; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void valueChanged(const QVariant &);
    void textChanged(const QString &);

public slots:
    void reset();
    void setCurrentValue(const QVariant &value);
    void setCurrentText(const QString &text);
    void selectFirstValue();

protected slots:
    void triggerMenu();
    void selectNextValue();
    void selectPreviousValue();
    void setMenuItemChecked(const QVariant &value, bool checked);
    void setMenuItemChecked(const QVariant &value);

protected:
    void wheelEvent(QWheelEvent *event) override;

    void setPartTypes(const char *menuType, const char *buttonType, const char *iconType);

private:
    QMenu *m_menu;
    QActionGroup *m_group;
    QPushButton *m_selectedItemButton;
    QMap<QVariant, QString> m_options;
    QVariant m_initialValue{0};
    QVariant m_currentValue;
};
