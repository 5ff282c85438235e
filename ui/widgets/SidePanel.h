#pragma once

#include <QWidget>

class ToggleButton;

// A side panel of the main window: a header whose title folds the contents away, a background drawn
// by the style sheet, and the active state that makes the panel the target of the window's edit
// commands. A panel says when it became active through activated(); the window deactivates the rest.
// Tab and Shift+Tab walk the panel's controls in the order they are shown; past its first or last one
// the panel's container goes on.
class SidePanel : public QWidget
{
    Q_OBJECT

public:
    // EveryRequest panels act and announce themselves on every activate() and clear on every
    // deactivate(), even in the state they are already in; OnChange panels act only on a change.
    enum class Activation { EveryRequest, OnChange };

    explicit SidePanel(Activation activation, QWidget *parent = nullptr);
    ~SidePanel() override;

    bool isActive() const { return m_active; }

signals:
    void activated();

public slots:
    void activate();
    void deactivate();
    void toggleContents(bool newState);

protected:
    // Wires the header: a mouse release on the title clicks the toggle, and the toggle shows or hides
    // the contents.
    void setFoldable(QWidget *title, ToggleButton *toggle, QWidget *contents);
    // What the panel does beyond its state when it turns active or inactive; activated() follows
    // activationStarted().
    virtual void activationStarted() {}
    virtual void activationEnded() {}

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    const Activation m_activation;
    bool m_active = false;
    QWidget *m_foldTitle = nullptr;
    ToggleButton *m_foldToggle = nullptr;
    QWidget *m_foldContents = nullptr;
};
