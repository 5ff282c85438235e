#pragma once

#include <QMap>
#include <QVariant>
#include <QWidget>

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QPushButton;

// A combo control whose value can be typed: a line edit, an arrow button and a menu of presets that
// starts with a "Custom" entry. Any value is accepted; one that is not a preset shows as its own text.
class EditableDropdownBox : public QWidget
{
    Q_OBJECT

public:
    explicit EditableDropdownBox(QWidget *parent = nullptr);
    ~EditableDropdownBox() override;

    void addOptions(const QMap<QVariant, QString> &options);
    QVariant currentValue() const;

    QLineEdit *editor() const { return m_editor; }
    QPushButton *arrowButton() const { return m_arrowButton; }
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
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    const QMap<QVariant, QString> &presets() const { return m_presets; }

private:
    void setFocusedProperty(QWidget *widget, bool focused);

    // Set when the press that closed the menu landed on the arrow button (see eventFilter).
    bool m_menuWasOpen = false;
    QMenu *m_menu;
    QAction *m_customAction;
    QActionGroup *m_group;
    QLineEdit *m_editor;
    QPushButton *m_arrowButton;
    QMap<QVariant, QString> m_presets;
    QVariant m_initialValue{0};
    QVariant m_currentValue;
};
