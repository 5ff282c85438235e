#pragma once

#include "ui/widgets/SidePanel.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QVariant>

class EditableItemList;
class MenuButton;
class PanelHeader;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;
class ToggleButton;

namespace Project {
class Layer;
class Project;
}

// A side panel of the edit page that shows what the selected layer holds (its effects, its masks) in an
// editable list under a header with a collapse toggle, the layer's display mode for those items and
// an add button. The panel forwards the window's edit commands to the list, follows the layer's
// signals and pushes display mode changes as undo commands. Subclasses make the list and the add
// button and say how the layer's items and display mode are read.
class EditableListPanel : public SidePanel
{
    Q_OBJECT

public slots:
    void setProject(Project::Project *newProject);
    void updateSelectedLayer(Project::Layer *newLayer);
    void updateDisplayMode();
    void deleteItems();
    void cutItems();
    void copyItems();
    void pasteItems();
    void duplicateItems();
    void showContextMenu(const QPoint &pos);
    void displayModeChanged(QAction *action);
    void updateLayout();

protected:
    struct Form
    {
        QString objectName;
        QSize size;
        QString heading;
        // The start of the automation ids of the panel's controls.
        QString idPrefix;
        QString addToolTip;
        // The layer property that holds the display mode, and the modes the display menu offers.
        QString displayModeProperty;
        QList<QPair<QString, QVariant>> displayModes;
    };

    EditableListPanel(const char *logCategory, QWidget *parent);
    // Builds the widgets and menus; called once by the subclass, whose hooks it uses.
    void buildPanel(const Form &form);

    virtual QPushButton *createAddButton(QWidget *header) = 0;
    virtual EditableItemList *createList(QWidget *contents, QVBoxLayout *contentsLayout) = 0;
    // Shows the items of the layer, now the panel's layer, in the list and follows the layer's signals.
    virtual void followLayer(Project::Layer *layer) = 0;
    virtual void clearList() = 0;
    virtual int displayMode(const Project::Layer &layer) const = 0;
    virtual QString displayModeText(int mode) const = 0;
    virtual QVariant displayModeValue(int mode) const = 0;

    void activationEnded() override;
    // Forgets the layer and empties the list.
    void dropLayer();

    Project::Project *project() const;
    Project::Layer *layer() const;
    EditableItemList *list() const { return m_list; }
    QWidget *contents() const { return m_contents; }
    ToggleButton *toggle() const { return m_toggle; }
    QLabel *heading() const { return m_label; }
    MenuButton *displayButton() const { return m_displayButton; }
    QPushButton *addButton() const { return m_addButton; }

private:
    QByteArray logName(const char *function) const;
    void buildDisplayMenu(const Form &form);

    const char *m_log;
    QString m_displayModeProperty;
    QPointer<Project::Project> m_project;
    QPointer<Project::Layer> m_layer;

    PanelHeader *m_header = nullptr;
    ToggleButton *m_toggle = nullptr;
    QLabel *m_label = nullptr;
    MenuButton *m_displayButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QWidget *m_contents = nullptr;
    QVBoxLayout *m_contentsLayout = nullptr;
    EditableItemList *m_list = nullptr;
    QMenu *m_displayMenu = nullptr;
    QActionGroup *m_displayGroup = nullptr;
};
