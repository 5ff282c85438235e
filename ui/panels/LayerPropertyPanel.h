#pragma once

#include "ui/widgets/SidePanel.h"

#include <QPointer>

class PanelHeader;
class QIcon;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ToggleButton;

namespace Project {
class Layer;
class Project;
namespace Commands {
class Command;
}
}

// A side panel that edits properties of the selected layer: a foldable header with a reset button
// over a contents box whose background marks the active panel. Every edit is an undo command on
// the project's stack.
class LayerPropertyPanel : public SidePanel
{
    Q_OBJECT

protected:
    explicit LayerPropertyPanel(QWidget *parent);

    // Lays out the header (heading, fold toggle and the reset button) above the contents box; the
    // names are the object names of the layouts and of the reset button.
    PanelHeader *buildFrame(const QString &heading, const char *rootLayoutName, const char *resetButtonName,
                            const QString &resetToolTip, const char *contentsLayoutName, const char *innerLayoutName);
    // The subclass hands in its layer: no virtual call would do, as a child's focus-out edit can still
    // arrive while the panel is being destroyed.
    void pushLayerProperty(Project::Layer *layer, const char *property, const QVariant &value, bool closing);
    // Pushes an edit of this panel on the project's history.
    void pushEdit(Project::Commands::Command *change);
    // A colour picked on a well of the panel is one undo entry on the layer: the pick's live colours
    // go in as open commands and the colour it ends on closes the entry, which the history drops when
    // the pick came back to where it began; a pick whose entry is not open (no live colours, or the
    // last of them back at the colour it began with) is one command when it changes the layer, none
    // when it does not.
    void startPick();
    void pushPickStep(Project::Layer *layer, const char *property, const QVariant &value);
    void pushPickEnd(Project::Layer *layer, const char *property, const QVariant &value);
    void activationStarted() override;
    void activationEnded() override;

    // A size in the style's units, in pixels.
    static int panelSize(double units);
    // An icon with its normal, checked and disabled looks, from "<base>-normal.png" and the like.
    static QIcon stateIcon(const QString &base);

    QPointer<Project::Project> m_project;

    ToggleButton *m_toggle = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_resetButton = nullptr;
    QWidget *m_contents = nullptr;
    QVBoxLayout *m_contentsLayout = nullptr;
    QWidget *m_contentsInner = nullptr;
    QVBoxLayout *m_innerLayout = nullptr;

private:
    void setContentsType(const QString &type);

    // Whether the entry of the pick in progress is open on top of the history.
    bool m_pickOpen = false;
};
