/*
 * Builds a foldable panel around a list made by the subclass and ties it to one layer at a time.
 * buildPanel() has to run before slots such as setProject() or updateLayout(), which use the
 * widgets it creates. updateSelectedLayer() cuts the old layer's signals, hands the new layer to
 * followLayer() and shows its display mode. A choice in the display menu goes out as an undo
 * command and does not itself touch the button's text, which updateDisplayMode() reads from the
 * layer. The edit slots pass straight to the list.
 */
#include "ui/panels/EditableListPanel.h"

#include "app/Log.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/LayerPropertyChange.h"
#include "ui/panels/EditableItemList.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

EditableListPanel::EditableListPanel(const char *logCategory, QWidget *parent)
    : SidePanel(SidePanel::Activation::EveryRequest, parent), m_log(logCategory)
{
    registerPanelResources();
}

QByteArray EditableListPanel::logName(const char *function) const
{
    return QByteArray(metaObject()->className()) + "::" + function;
}

// This is not part of the constructor because it calls createAddButton() and createList(), which
// are pure virtual and can be reached only once the subclass's constructor is running.
void EditableListPanel::buildPanel(const Form &form)
{
    // A name set before the build wins over the form's.
    if (objectName().isEmpty())
        setObjectName(form.objectName);
    setWindowTitle(QStringLiteral("Form"));
    resize(form.size);
    setProperty("type", QStringLiteral("tltoolwidget"));
    // The form is not kept, so the property name is saved for the commands that
    // displayModeChanged() makes later.
    m_displayModeProperty = form.displayModeProperty;

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_header = new PanelHeader(form.heading, this);
    m_toggle = m_header->toggle();
    m_toggle->setProperty("qaid", form.idPrefix + QStringLiteral("__expand"));
    m_label = m_header->heading();

    m_displayButton = new MenuButton(m_header);
    m_displayButton->setObjectName(QStringLiteral("displayButton"));
    m_displayButton->setFlat(true);
    m_displayButton->setToolTip(tr("Display mode"));
    m_displayButton->setText(QStringLiteral("<state>"));
    m_displayButton->setProperty("qaid", form.idPrefix + QStringLiteral("__display-mode"));
    m_header->addButton(m_displayButton);

    m_addButton = createAddButton(m_header);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setIcon(PanelHeader::addIcon());
    m_addButton->setToolTip(form.addToolTip);
    m_addButton->setProperty("type", QStringLiteral("tltoolwidget-add"));
    m_addButton->setProperty("qaid", form.idPrefix + QStringLiteral("__add"));
    m_header->addButton(m_addButton);
    verticalLayout->addWidget(m_header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contentsLayout = new QVBoxLayout(m_contents);
    m_contentsLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_contentsLayout->setSpacing(5);
    // These margins last only until the updateLayout() call further down replaces them with scaled
    // ones.
    m_contentsLayout->setContentsMargins(8, 0, 8, 0);
    // The layout is passed along before the list is in it, so widgets that createList() adds to it
    // end up above the list.
    m_list = createList(m_contents, m_contentsLayout);
    m_list->setObjectName(QStringLiteral("contentsInner"));
    m_list->setProperty("type", QStringLiteral("tltoolwidget-container"));
    m_contentsLayout->addWidget(m_list);
    verticalLayout->addWidget(m_contents);

    setFoldable(m_label, m_toggle, m_contents);
    m_list->setDragEnabled(true);
    buildDisplayMenu(form);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &EditableListPanel::showContextMenu);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &EditableListPanel::updateLayout);
}

void EditableListPanel::buildDisplayMenu(const Form &form)
{
    m_displayMenu = new QMenu(this);
    m_displayMenu->setProperty("qaid", form.idPrefix + QStringLiteral("__display-mode__menu"));
    m_displayGroup = new QActionGroup(m_displayMenu);
    m_displayGroup->setExclusive(true);
    for (const auto &mode : form.displayModes) {
        QAction *action = m_displayMenu->addAction(mode.first);
        action->setCheckable(true);
        // The mode travels in the action's data and is read back with toInt(), both when a choice
        // is made and when the layer's mode is checked in the menu.
        action->setData(mode.second);
        m_displayGroup->addAction(action);
    }
    connect(m_displayMenu, &QMenu::triggered, this, &EditableListPanel::displayModeChanged);
    m_displayButton->setMenu(m_displayMenu);
    m_displayButton->setMenuAlignment(1);
    m_displayButton->showCaret();
}

Project::Project *EditableListPanel::project() const
{
    return m_project;
}

Project::Layer *EditableListPanel::layer() const
{
    return m_layer;
}

void EditableListPanel::setProject(Project::Project *newProject)
{
    LOG_INFO(m_log) << logName("setProject()").constData();
    m_project = newProject;
    m_list->setProject(newProject);
}

void EditableListPanel::updateSelectedLayer(Project::Layer *newLayer)
{
    if (newLayer == m_layer.data())
        return;
    LOG_INFO(m_log) << logName("updateSelectedLayer()").constData()
                    << (newLayer ? newLayer->displayName() : QStringLiteral("(none)"));
    // Connections are cut for the panel and for the list, since the layer's signals may lead to
    // either; the null signal and slot match every connection between the pair. A layer that was
    // already destroyed reads as null here and needs no disconnecting.
    if (m_layer) {
        disconnect(m_layer, nullptr, this, nullptr);
        disconnect(m_layer, nullptr, m_list, nullptr);
    }
    if (!newLayer) {
        dropLayer();
        return;
    }
    // Set before followLayer(), so that code run from there already gets the new layer from
    // layer().
    m_layer = newLayer;
    followLayer(newLayer);
    const int mode = displayMode(*newLayer);
    m_displayButton->setText(displayModeText(mode));
    // Checking an action from code does not emit the menu's triggered(), so showing the layer's
    // mode pushes no undo command. The exclusive group unchecks the previous mode.
    for (QAction *action : m_displayMenu->actions()) {
        if (action->data().toInt() == mode) {
            action->setChecked(true);
            break;
        }
    }
}

// The layer is forgotten first, so whatever clearList() sets off finds no current layer.
void EditableListPanel::dropLayer()
{
    m_layer = nullptr;
    clearList();
}

void EditableListPanel::updateDisplayMode()
{
    if (m_layer)
        m_displayButton->setText(displayModeText(displayMode(*m_layer)));
}

// Without a layer or a project there is nothing to change and no stack to push to. The menu's
// number is turned by displayModeValue() into the value that the property stores.
void EditableListPanel::displayModeChanged(QAction *action)
{
    if (!m_layer || !m_project || !action)
        return;
    const int mode = action->data().toInt();
    m_project->undoStack()->push(
        new Project::Commands::LayerPropertyChange(m_layer, m_displayModeProperty, displayModeValue(mode), true));
}

void EditableListPanel::deleteItems()
{
    m_list->deleteSelectedItems();
}

void EditableListPanel::cutItems()
{
    m_list->cutSelectedItems();
}

void EditableListPanel::copyItems()
{
    m_list->copySelectedItems();
}

void EditableListPanel::pasteItems()
{
    m_list->pasteItems();
}

void EditableListPanel::duplicateItems()
{
    m_list->duplicateSelectedItems();
}

void EditableListPanel::activationEnded()
{
    m_list->clearSelection(true, nullptr);
}

// The position is relative to the panel, so it goes through global coordinates into the list's
// own: with the list at (8, 40), a click at (20, 100) becomes (12, 60). Emitting the list's signal
// makes the list open its menu, as if it had been clicked itself.
void EditableListPanel::showContextMenu(const QPoint &pos)
{
    emit m_list->customContextMenuRequested(m_list->mapFromGlobal(mapToGlobal(pos)));
}

// Runs once during the build and again at each style update. The casts cut off fractions, so a
// size of 7.9 gives 7 pixels.
void EditableListPanel::updateLayout()
{
    const std::shared_ptr<StyleHelper> styleHelper = StyleHelper::shared();
    const int margin = int(styleHelper->size(0.45));
    m_contentsLayout->setContentsMargins(margin, 0, margin, 0);
    const int icon = int(styleHelper->size(0.75));
    m_addButton->setIconSize(QSize(icon, icon));
}
