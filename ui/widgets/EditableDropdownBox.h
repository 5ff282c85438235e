#pragma once

#include "ui/widgets/MenuDropdownBox.h"
#include "ui/widgets/UndoLineEdit.h"

#include <QMap>
#include <QVariant>

class QAction;

// A combo control whose value can be typed: a line edit, an arrow button and a menu of presets that
// starts with a "Custom" entry. Any value is accepted; one that is not a preset shows as its own text.
class EditableDropdownBox : public MenuDropdownBox
{
    Q_OBJECT

public:
    explicit EditableDropdownBox(QWidget *parent = nullptr);
    ~EditableDropdownBox() override;

    void addOptions(const QMap<QVariant, QString> &options);

    UndoLineEdit *editor() const { return m_editor; }

public slots:
    void setCurrentValue(const QVariant &value) override;
    void setCurrentText(const QString &text);

protected slots:
    void selectNextValue() override;
    void selectPreviousValue() override;

protected:
    // The keyboard that reaches the box goes on into its editor.
    void focusInEvent(QFocusEvent *event) override;
    bool isChoice(const QAction *action) const override;
    bool keysStep() const override;
    bool wheelSteps() const override;

    const QMap<QVariant, QString> &presets() const { return m_presets; }

private:
    // The text the editor shows for the value: a preset's own, else the value's.
    QString textOf(const QVariant &value) const;

    QAction *m_customAction;
    UndoLineEdit *m_editor;
    QMap<QVariant, QString> m_presets;
};
