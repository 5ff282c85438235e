#pragma once

#include "ui/widgets/DropdownBoxFrame.h"

#include <QMap>
#include <QVariant>

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;

// A combo control whose value can be typed: a line edit, an arrow button and a menu of presets that
// starts with a "Custom" entry. Any value is accepted; one that is not a preset shows as its own text.
class EditableDropdownBox : public DropdownBoxFrame
{
    Q_OBJECT

public:
    explicit EditableDropdownBox(QWidget *parent = nullptr);
    ~EditableDropdownBox() override;

    void addOptions(const QMap<QVariant, QString> &options);
    QVariant currentValue() const;

    QLineEdit *editor() const { return m_editor; }
    QMenu *menu() const { return m_menu; }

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
    virtual void selectNextValue();
    virtual void selectPreviousValue();

protected:
    void wheelEvent(QWheelEvent *event) override;

    const QMap<QVariant, QString> &presets() const { return m_presets; }

private:
    QMenu *m_menu;
    QAction *m_customAction;
    QActionGroup *m_group;
    QLineEdit *m_editor;
    QMap<QVariant, QString> m_presets;
    QVariant m_initialValue{0};
    QVariant m_currentValue;
};
