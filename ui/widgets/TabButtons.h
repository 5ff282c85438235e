#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

// A row of exclusive tab buttons, each carrying a value. The checked button is the bar's state.
class TabButtons : public QWidget
{
    Q_OBJECT

public:
    explicit TabButtons(QWidget *parent = nullptr);
    ~TabButtons() override;

    void addButton(const QString &value, const QString &text, const QString &toolTip, bool checked);
    // Checks the first tab holding the value; emits nothing.
    void setValue(const QString &value);

signals:
    void selectedChanged(const QString &);

protected slots:
    void buttonReleased(QAbstractButton *button);

private:
    QButtonGroup *m_group;
    QHBoxLayout *m_layout;
};
