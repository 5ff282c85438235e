#pragma once

#include <QWidget>

class QHBoxLayout;
class QIcon;
class QLabel;
class ToggleButton;

// The header row of a side panel as the style sheet draws it: the fold toggle, the heading and, at the
// right end, the panel's own buttons.
class PanelHeader : public QWidget
{
    Q_OBJECT

public:
    PanelHeader(const QString &heading, QWidget *parent);

    ToggleButton *toggle() const { return m_toggle; }
    QLabel *heading() const { return m_heading; }
    // Places the widget at the right end, after the buttons added before it.
    void addButton(QWidget *button);

    // The icon of a header's add button, with its disabled look.
    static QIcon addIcon();

private:
    QHBoxLayout *m_layout;
    ToggleButton *m_toggle;
    QLabel *m_heading;
};
