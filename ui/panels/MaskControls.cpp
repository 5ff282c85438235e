#include "ui/panels/MaskControls.h"

#include "app/Log.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/MaskAdd.h"
#include "project/masks/Mask.h"
#include "ui/panels/DragMoveMacro.h"
#include "ui/panels/PanelResources.h"
#include "ui/panels/MaskList.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSpacerItem>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

const char *const maskControlsLog = "ui_mask-list";

QString maskDisplayModeText(int mode)
{
    switch (mode) {
    case Project::Layer::Apply: return MaskControls::tr("Apply");
    case Project::Layer::Show: return MaskControls::tr("Show");
    case Project::Layer::Overlay: return MaskControls::tr("Overlay");
    case Project::Layer::Replace: return MaskControls::tr("Replace");
    case Project::Layer::DisableAll: return MaskControls::tr("Disable all");
    default: return QString();
    }
}

} // namespace

MaskControls::MaskControls(QWidget *parent)
    : SidePanel(SidePanel::Activation::EveryRequest, parent)
{
    registerPanelResources();
    LOG_INFO(maskControlsLog) << "MaskControls()";
    buildWidgetTree();
    setFoldable(m_label, m_toggle, m_contents);

    m_list->setDragEnabled(true);
    setAcceptDrops(true);
    m_dropIndicator->hide();

    m_addMenu = new QMenu(this);
    m_addMenu->setProperty("qaid", QStringLiteral("mask-control__add__menu"));
    const QList<QPair<QString, int>> types = {
        {tr("Gradient"), 2}, {tr("Area"), 5}, {tr("Vector"), 4},
        {tr("Image Color Selection"), 0}, {tr("Image Alpha"), 6}, {tr("Image Luminance"), 3},
    };
    for (const auto &type : types) {
        QAction *action = m_addMenu->addAction(type.first);
        const int number = type.second;
        connect(action, &QAction::triggered, this, [this, number] { addMask(number); });
    }
    m_addButton->setMenu(m_addMenu);
    m_addButton->setMenuAlignment(1);

    m_displayMenu = new QMenu(this);
    m_displayMenu->setProperty("qaid", QStringLiteral("mask-control__display-mode__menu"));
    m_displayGroup = new QActionGroup(m_displayMenu);
    m_displayGroup->setExclusive(true);
    const QList<QPair<QString, int>> modes = {
        {tr("Apply"), 0}, {tr("Replace"), 3}, {tr("Show"), 1}, {tr("Overlay"), 2}, {tr("Disable all"), 4},
    };
    for (const auto &mode : modes) {
        QAction *action = m_displayMenu->addAction(mode.first);
        action->setCheckable(true);
        action->setData(mode.second);
        m_displayGroup->addAction(action);
    }
    connect(m_displayMenu, &QMenu::triggered, this, &MaskControls::displayModeChanged);
    m_displayButton->setMenu(m_displayMenu);
    m_displayButton->setMenuAlignment(1);
    m_displayButton->showCaret();

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MaskControls::showContextMenu);

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &MaskControls::updateLayout);
    connect(m_list, &MaskList::masksSelected, this, &MaskControls::activate);
}

MaskControls::~MaskControls()
{
    LOG_INFO(maskControlsLog) << "~MaskControls()";
}

void MaskControls::buildWidgetTree()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MaskControls"));
    resize(400, 34);
    setWindowTitle(QStringLiteral("Form"));
    setProperty("type", QStringLiteral("tltoolwidget"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_header = new PanelHeader(tr("Masks"), this);
    m_toggle = m_header->toggle();
    m_toggle->setProperty("qaid", QStringLiteral("mask-control__expand"));
    m_label = m_header->heading();

    m_displayButton = new MenuButton(m_header);
    m_displayButton->setObjectName(QStringLiteral("displayButton"));
    m_displayButton->setFocusPolicy(Qt::TabFocus);
    m_displayButton->setFlat(true);
    m_displayButton->setToolTip(tr("Display mode"));
    m_displayButton->setText(QStringLiteral("<state>"));
    m_displayButton->setProperty("qaid", QStringLiteral("mask-control__display-mode"));
    m_header->addButton(m_displayButton);

    m_addButton = new MenuButton(m_header);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setEnabled(true);
    m_addButton->setIcon(PanelHeader::addIcon());
    m_addButton->setToolTip(tr("Add mask"));
    m_addButton->setProperty("type", QStringLiteral("tltoolwidget-add"));
    m_addButton->setProperty("qaid", QStringLiteral("mask-control__add"));
    m_header->addButton(m_addButton);
    verticalLayout->addWidget(m_header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contentsLayout = new QVBoxLayout(m_contents);
    m_contentsLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_contentsLayout->setSpacing(5);
    m_contentsLayout->setContentsMargins(8, 0, 8, 0);

    m_dropIndicator = new QWidget(m_contents);
    m_dropIndicator->setObjectName(QStringLiteral("dropIndicator"));
    m_dropIndicator->setMinimumSize(0, 2);
    m_dropIndicator->setMaximumSize(16777215, 2);
    m_dropIndicator->setProperty("type", QStringLiteral("tllist-dropindicator"));
    m_contentsLayout->addWidget(m_dropIndicator);

    m_list = new MaskList(m_contents);
    m_list->setObjectName(QStringLiteral("contentsInner"));
    m_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_list->setProperty("type", QStringLiteral("tltoolwidget-container"));
    m_contentsLayout->addWidget(m_list);
    verticalLayout->addWidget(m_contents);
}

void MaskControls::setProject(Project::Project *newProject)
{
    LOG_INFO(maskControlsLog) << "MaskControls::setProject()";
    m_project = newProject;
    m_list->setProject(newProject);
}

void MaskControls::updateSelectedLayer(Project::Layer *newLayer)
{
    if (newLayer == m_layer.data())
        return;
    LOG_INFO(maskControlsLog) << "MaskControls::updateSelectedLayer()" << (newLayer ? newLayer->displayName() : QStringLiteral("(none)"));
    if (m_layer) {
        disconnect(m_layer, nullptr, m_list, nullptr);
        disconnect(m_layer, nullptr, this, nullptr);
    }
    if (!newLayer) {
        m_layer = nullptr;
        m_list->setMaskObject(nullptr);
        return;
    }
    connect(newLayer, &Project::Layer::maskAdded, m_list, &MaskList::addMask);
    connect(newLayer, &Project::Layer::maskRemoved, m_list, &MaskList::removeMask);
    connect(newLayer, &Project::Layer::masksReordered, m_list, &MaskList::reloadMasks);
    connect(newLayer, &Project::Layer::stateChanged, this, &MaskControls::updateDisplayMode);
    // A layer destroyed while bound must not stay the list's owner.
    connect(newLayer, &QObject::destroyed, this, &MaskControls::layerDestroyed);
    m_list->setMaskObject(newLayer);
    m_layer = newLayer;
    const int mode = int(newLayer->maskDisplayMode());
    m_displayButton->setText(maskDisplayModeText(mode));
    const QList<QAction *> actions = m_displayMenu->actions();
    for (QAction *action : actions) {
        if (action->data().toInt() == mode) {
            action->setChecked(true);
            break;
        }
    }
}

void MaskControls::layerDestroyed()
{
    m_layer = nullptr;
    m_list->setMaskObject(nullptr);
}

void MaskControls::updateDisplayMode()
{
    if (m_layer)
        m_displayButton->setText(maskDisplayModeText(int(m_layer->maskDisplayMode())));
}

void MaskControls::deleteItems()
{
    m_list->deleteSelectedItems();
}

void MaskControls::cutItems()
{
    m_list->cutSelectedItems();
}

void MaskControls::copyItems()
{
    m_list->copySelectedItems();
}

void MaskControls::pasteItems()
{
    m_list->pasteItems();
}

void MaskControls::duplicateItems()
{
    m_list->duplicateSelectedItems();
}

void MaskControls::activationEnded()
{
    m_list->clearSelection(true, nullptr);
}

void MaskControls::showAddMenu()
{
    m_addButton->showMenu();
}

void MaskControls::showContextMenu(const QPoint &pos)
{
    emit m_list->customContextMenuRequested(m_list->mapFromGlobal(mapToGlobal(pos)));
}

void MaskControls::addMask(int type)
{
    if (!m_layer || !m_project)
        return;
    Project::Masks::Mask *mask = Project::Masks::Mask::create(type, m_layer);
    if (!mask)
        return;
    mask->setSelected(true);
    int index = 0;
    const QList<MaskPtr> masks = m_layer->masks();
    for (int i = 0; i < masks.size(); ++i) {
        if (masks.at(i) != mask && masks.at(i)->selected()) {
            index = i;
            break;
        }
    }
    m_project->undoStack()->push(new Project::Commands::MaskAdd(m_layer, mask, index));
    if (m_contents->isHidden())
        m_contents->setVisible(true);
    activate();
}

void MaskControls::displayModeChanged(QAction *action)
{
    if (!m_layer || !m_project || !action)
        return;
    const int mode = action->data().toInt();
    m_project->undoStack()->push(
        new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("maskDisplayMode"),
                                                   QVariant::fromValue(Project::Layer::MaskDisplayMode(mode)), true));
}

void MaskControls::updateLayout()
{
    const std::shared_ptr<StyleHelper> styleHelper = StyleHelper::shared();
    auto unit = [&styleHelper](double units) { return int(styleHelper->size(units)); };
    m_contentsLayout->setContentsMargins(unit(0.45), 0, unit(0.45), 0);
    m_addButton->setIconSize(QSize(unit(0.75), unit(0.75)));
}

bool MaskControls::acceptsDrop(const QMimeData *data) const
{
    return m_layer && m_list->count() == 0 && data && data->hasFormat(MaskList::maskMimeType());
}

void MaskControls::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    m_dropIndicator->show();
}

void MaskControls::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropIndicator->hide();
}

void MaskControls::dropEvent(QDropEvent *event)
{
    m_dropIndicator->hide();
    if (!acceptsDrop(event->mimeData()) || !m_project)
        return;
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return;
    event->acceptProposedAction();
    Project::Masks::Mask *mask = MaskList::maskFromDragPayload(event->mimeData()->data(MaskList::maskMimeType()));
    if (!mask)
        return;
    mask->setSelected(true);
    DragMoveMacro::pushDropped(event, m_project->undoStack(), new Project::Commands::MaskAdd(m_layer, mask, 0),
                               mask->name(), m_layer->displayName());
}
