#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class ColorExplorer;
class QPushButton;

// A pipette button that opens a new eye-dropper on every activation and reports the picked colour.
class ColorExplorerButton : public QWidget
{
    Q_OBJECT

public:
    explicit ColorExplorerButton(QWidget *parent = nullptr);
    ~ColorExplorerButton() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void valueChanged(QColor color);
    void pickingStarted();
    void pickingEnded();

public slots:
    void showColorExplorer();

private:
    QPushButton *m_button;
    ColorExplorer *m_explorer = nullptr;
};
