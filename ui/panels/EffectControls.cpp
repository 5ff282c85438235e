#include "ui/panels/EffectControls.h"

#include "app/Log.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/effects/Effect.h"
#include "render/plugin-host/EffectFactory.h"
#include "ui/panels/EffectAddMenu.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/EffectList.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

const char *const effectControlsPanelLog = "ui_effect-list";

QString effectsDisplayModeText(int mode)
{
    return mode == Project::Layer::Disable ? EffectControls::tr("Disable all") : EffectControls::tr("Apply");
}

} // namespace

EffectControls::EffectControls(QWidget *parent)
    : SidePanel(SidePanel::Activation::EveryRequest, parent)
{
    registerPanelResources();
    LOG_INFO(effectControlsPanelLog) << "EffectControls()";
    const std::shared_ptr<ActionController> actions = ActionController::shared();
    buildForm();
    setFoldable(m_label, m_toggle, m_contents);
    m_list->setDragEnabled(true);
    m_addButton->setEnabled(false);

    m_effectsModel = EffectFactory::instance().effectsModel();
    m_addMenu = new EffectAddMenu(m_effectsModel, this);
    connect(m_addButton, &QPushButton::clicked, this, &EffectControls::showAddMenu);

    m_addEffectAction = new QAction(tr("Add effect"), this);
    if (actions) {
        actions->bindAction(ActionController::AddEffect, m_addEffectAction, ActionController::Project);
        addAction(m_addEffectAction);
        if (QAction *bound = actions->boundAction(ActionController::AddEffect, ActionController::Project))
            connect(bound, &QAction::triggered, this, &EffectControls::showAddMenu);
    }

    m_displayMenu = new QMenu(this);
    m_displayMenu->setProperty("qaid", QStringLiteral("effect-control__display-mode__menu"));
    m_displayGroup = new QActionGroup(m_displayMenu);
    m_displayGroup->setExclusive(true);
    for (const auto &mode : {qMakePair(tr("Apply"), Project::Layer::ApplyAll), qMakePair(tr("Disable all"), Project::Layer::Disable)}) {
        QAction *action = m_displayMenu->addAction(mode.first);
        action->setCheckable(true);
        action->setData(QVariant::fromValue(mode.second));
        m_displayGroup->addAction(action);
    }
    connect(m_displayMenu, &QMenu::triggered, this, &EffectControls::displayModeChanged);
    m_displayButton->setMenu(m_displayMenu);
    m_displayButton->setMenuAlignment(1);
    m_displayButton->showCaret();

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &EffectControls::showContextMenu);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &EffectControls::updateLayout);
    connect(m_addMenu, &EffectAddMenu::itemSelected, this, &EffectControls::addEffect);
    connect(m_list, &EffectList::effectsSelected, this, &EffectControls::activate);
}

EffectControls::~EffectControls()
{
    LOG_INFO(effectControlsPanelLog) << "~EffectControls()";
}

void EffectControls::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EffectControls"));
    setWindowTitle(QStringLiteral("Form"));
    resize(461, 34);
    setProperty("type", QStringLiteral("tltoolwidget"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_header = new PanelHeader(tr("Effects"), this);
    m_toggle = m_header->toggle();
    m_toggle->setProperty("qaid", QStringLiteral("effect-control__expand"));
    m_label = m_header->heading();
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_displayButton = new MenuButton(m_header);
    m_displayButton->setObjectName(QStringLiteral("displayButton"));
    m_displayButton->setFlat(true);
    m_displayButton->setToolTip(tr("Display mode"));
    m_displayButton->setText(QStringLiteral("<state>"));
    m_displayButton->setProperty("qaid", QStringLiteral("effect-control__display-mode"));
    m_header->addButton(m_displayButton);

    m_addButton = new QPushButton(m_header);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_addButton->setIcon(PanelHeader::addIcon());
    m_addButton->setToolTip(tr("Add effect"));
    m_addButton->setProperty("type", QStringLiteral("tltoolwidget-add"));
    m_addButton->setProperty("qaid", QStringLiteral("effect-control__add"));
    m_header->addButton(m_addButton);
    verticalLayout->addWidget(m_header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contentsLayout = new QVBoxLayout(m_contents);
    m_contentsLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_contentsLayout->setSpacing(5);
    m_contentsLayout->setContentsMargins(8, 0, 8, 0);
    m_list = new EffectList(m_contents);
    m_list->setObjectName(QStringLiteral("contentsInner"));
    m_list->setProperty("type", QStringLiteral("tltoolwidget-container"));
    m_contentsLayout->addWidget(m_list);
    verticalLayout->addWidget(m_contents);
}

bool EffectControls::hasSelectedItems() const
{
    return !m_list->selectedWidgets().isEmpty();
}

QList<EffectItem *> EffectControls::selectedItems() const
{
    QList<EffectItem *> rows;
    for (WidgetListItem *widget : m_list->selectedWidgets())
        if (auto *row = qobject_cast<EffectItem *>(widget))
            rows << row;
    return rows;
}

void EffectControls::setProject(Project::Project *newProject)
{
    LOG_INFO(effectControlsPanelLog) << "EffectControls::setProject()";
    m_project = newProject;
    m_list->setProject(newProject);
}

void EffectControls::updateSelectedLayer(Project::Layer *newLayer)
{
    if (newLayer == m_layer.data())
        return;
    LOG_INFO(effectControlsPanelLog) << "EffectControls::updateSelectedLayer()" << (newLayer ? newLayer->displayName() : QStringLiteral("(none)"));
    if (m_layer) {
        disconnect(m_layer, nullptr, this, nullptr);
        disconnect(m_layer, nullptr, m_list, nullptr);
    }
    if (!newLayer) {
        m_layer = nullptr;
        m_list->deleteAllWidgets();
        return;
    }
    connect(newLayer, &Project::Layer::effectAdded, this, &EffectControls::addEffectAndSetVisible);
    connect(newLayer, &Project::Layer::effectRemoved, m_list, &EffectList::removeEffect);
    connect(newLayer, &Project::Layer::effectsReordered, m_list, &EffectList::updateEffects);
    connect(newLayer, &Project::Layer::stateChanged, this, &EffectControls::updateDisplayMode);
    m_layer = newLayer;
    m_list->updateEffects();
    m_addMenu->clearSearch();
    m_addMenu->setLayerType(Project::Layer::layerTypeName(newLayer->type()));
    m_addButton->setEnabled(m_addMenu->hasEffects());
    const int mode = int(newLayer->effectsDisplayMode());
    m_displayButton->setText(effectsDisplayModeText(mode));
    for (QAction *action : m_displayMenu->actions()) {
        if (action->data().toInt() == mode) {
            action->setChecked(true);
            break;
        }
    }
}

void EffectControls::updateDisplayMode()
{
    if (m_layer)
        m_displayButton->setText(effectsDisplayModeText(int(m_layer->effectsDisplayMode())));
}

void EffectControls::deleteItems()
{
    m_list->deleteSelectedItems();
}

void EffectControls::cutItems()
{
    m_list->cutSelectedItems();
}

void EffectControls::copyItems()
{
    m_list->copySelectedItems();
}

void EffectControls::pasteItems()
{
    m_list->pasteItems();
}

void EffectControls::duplicateItems()
{
    m_list->duplicateSelectedItems();
}

void EffectControls::activationEnded()
{
    m_list->clearSelection(true, nullptr);
}

void EffectControls::showContextMenu(const QPoint &pos)
{
    emit m_list->customContextMenuRequested(m_list->mapFromGlobal(mapToGlobal(pos)));
}

void EffectControls::addEffect(const QModelIndex &effectTypeIndex)
{
    if (!m_layer || !m_project)
        return;
    const QString typeId = effectTypeIndex.data(Qt::UserRole + 1).toString();
    if (typeId.isEmpty() || effectTypeIndex.model() != m_effectsModel)
        return;
    LOG_INFO(effectControlsPanelLog) << "EffectControls::addEffect()" << typeId;
    Project::Effects::Effect *effect = EffectFactory::instance().create(typeId);
    if (!effect) {
        LOG_WARNING(effectControlsPanelLog) << "EffectControls::addEffect() The effect" << typeId << "is not available.";
        return;
    }
    effect->setSelected(true);
    int index = 0;
    const QList<Project::Effects::Effect *> effects = m_layer->effects();
    for (int i = 0; i < effects.size(); ++i) {
        if (effects.at(i)->isSelected()) {
            index = i;
            break;
        }
    }
    m_project->undoStack()->push(new Project::Commands::EffectAdd(m_layer, effect, index));
    if (m_contents->isHidden())
        m_contents->show();
    activate();
}

void EffectControls::addEffectAndSetVisible(Project::Effects::Effect *effect, int index)
{
    m_contents->show();
    m_toggle->setChecked(true);
    m_list->addEffect(effect, index);
}

void EffectControls::showAddMenu()
{
    if (m_addMenu->isVisible() || !m_addButton->isEnabled())
        return;
    m_addMenu->clearSearch();
    QWidget *top = window();
    const int half = top->height() / 2;
    const int buttonTop = m_addButton->mapToGlobal(QPoint(0, 0)).y() - top->mapToGlobal(QPoint(0, 0)).y();
    const int below = top->height() - buttonTop;
    if (buttonTop > below) {
        m_addMenu->setMaximumHeight(std::min(buttonTop, half));
        m_addMenu->show();
        QPoint position = m_addButton->mapToGlobal(QPoint(m_addButton->width() - m_addMenu->width(), -m_addMenu->height()));
        const int windowTop = top->frameGeometry().top();
        if (position.y() < windowTop)
            position.setY(windowTop + 25);
        m_addMenu->move(position);
    } else {
        m_addMenu->setMaximumHeight(std::min(below - 25, half));
        m_addMenu->adjustSize();
        m_addMenu->move(m_addButton->mapToGlobal(QPoint(m_addButton->width() - m_addMenu->width(), m_addButton->height())));
        m_addMenu->show();
    }
}

void EffectControls::displayModeChanged(QAction *action)
{
    if (!m_layer || !m_project || !action)
        return;
    const int mode = action->data().toInt();
    m_project->undoStack()->push(new Project::Commands::LayerPropertyChange(
        m_layer, QStringLiteral("effectsDisplayMode"), QVariant::fromValue(Project::Layer::EffectsDisplayMode(mode)), true));
}

void EffectControls::updateLayout()
{
    const std::shared_ptr<StyleHelper> styleHelper = StyleHelper::shared();
    const int margin = int(styleHelper->size(0.45));
    m_contentsLayout->setContentsMargins(margin, 0, margin, 0);
    const int icon = int(styleHelper->size(0.75));
    m_addButton->setIconSize(QSize(icon, icon));
}

