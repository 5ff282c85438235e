#pragma once

#include "ui/widgets/PickEdit.h"

#include <QWidget>

class ColorExplorer;
class QPushButton;

// A pipette button that opens a new eye-dropper on every activation. Each activation is the button's
// pick (see PickEdit), with the colour as its value: accepted on the colour taken, cancelled when the
// eye-dropper is dismissed; pickingStarted and pickingEnded frame it.
class ColorExplorerButton : public QWidget
{
    Q_OBJECT

public:
    explicit ColorExplorerButton(QWidget *parent = nullptr);
    ~ColorExplorerButton() override;

    PickEdit *pickEdit() { return &m_pickEdit; }
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void pickingStarted();
    void pickingEnded();

public slots:
    void showColorExplorer();

private:
    QPushButton *m_button;
    ColorExplorer *m_explorer = nullptr;
    PickEdit m_pickEdit;
};
