#pragma once

#include "ui/widgets/MenuDropdownBox.h"

#include <QMap>
#include <QVariant>

class QAction;
class QPushButton;

// The single-choice control: a button showing the current option, an arrow button and a menu of
// options. Options are (value, text) pairs; choices are reported by value. Setting a value that is
// not an option throws std::runtime_error; callers that feed stored values catch it.
class DropdownBox : public MenuDropdownBox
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
    void setInitialValue(const QVariant &value);

    QPushButton *selectedItemButton() const { return m_selectedItemButton; }

public slots:
    void setCurrentValue(const QVariant &value) override;
    void setCurrentText(const QString &text);

protected slots:
    void selectNextValue() override;
    void selectPreviousValue() override;
    void setMenuItemChecked(const QVariant &value, bool checked);
    void setMenuItemChecked(const QVariant &value);

protected:
    bool keysStep() const override;
    bool wheelSteps() const override;

    void setPartTypes(const char *menuType, const char *buttonType, const char *iconType);

private:
    QPushButton *m_selectedItemButton;
    QMap<QVariant, QString> m_options;
};
