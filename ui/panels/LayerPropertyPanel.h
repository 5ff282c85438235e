#pragma once

#include "ui/widgets/SidePanel.h"

#include <QPointer>

#include <functional>

class ColorPickerWell;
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
    // Each colour pick on the well edits the colour property of the layer selected as the pick starts,
    // as one undo entry (see PickEdit). The subclass hands in its layer as it does for pushes.
    void editPicks(ColorPickerWell *well, const char *property, std::function<Project::Layer *()> layer);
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
};
