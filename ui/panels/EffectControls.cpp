/*
 * Runs the effects panel for the layer it follows. followLayer connects the layer's signals to the
 * list, fills it and sets the picker up for the layer's type. A pick goes from the menu's
 * itemSelected to addEffect, which pushes an undo command and builds no row itself; the row is
 * added when the layer reports effectAdded and addEffectAndSetVisible runs. buildPanel has to run
 * before the heading, list and add button are used.
 */
#include "ui/panels/EffectControls.h"

#include "app/Log.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/EffectAdd.h"
#include "project/effects/Effect.h"
#include "render/plugin-host/EffectFactory.h"
#include "ui/panels/EffectAddMenu.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/EffectList.h"
#include "ui/shell/ActionController.h"
#include "ui/widgets/PopupPlacement.h"
#include "ui/widgets/ToggleButton.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUndoStack>

namespace {

const char *const effectControlsPanelLog = "ui_effect-list";

} // namespace

EffectControls::EffectControls(QWidget *parent)
    : EditableListPanel(effectControlsPanelLog, parent)
{
    LOG_INFO(effectControlsPanelLog) << "EffectControls()";
    const std::shared_ptr<ActionController> actions = ActionController::shared();
    // Called from this body and not left to the base constructor, where a virtual call would not
    // yet reach this class's createAddButton and createList.
    buildPanel({QStringLiteral("EffectControls"), QSize(461, 34), tr("Effects"), QStringLiteral("effect-control"), tr("Add effect"),
                QStringLiteral("effectsDisplayMode"),
                {{tr("Apply"), QVariant::fromValue(Project::Layer::ApplyAll)},
                 {tr("Disable all"), QVariant::fromValue(Project::Layer::Disable)}}});
    heading()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Stays off until followLayer finds effects for a layer's type; showAddMenu checks this too,
    // so the action can't open the menu either.
    addButton()->setEnabled(false);

    m_effectsModel = EffectFactory::instance().effectsModel();
    m_addMenu = new EffectAddMenu(m_effectsModel, this);
    connect(addButton(), &QPushButton::clicked, this, &EffectControls::showAddMenu);

    m_addEffectAction = new QAction(tr("Add effect"), this);
    if (actions) {
        actions->bindAction(ActionController::AddEffect, m_addEffectAction, ActionController::Project);
        addAction(m_addEffectAction);
        // The slot is connected to whatever action the controller returns for this binding, if
        // there is one.
        if (QAction *bound = actions->boundAction(ActionController::AddEffect, ActionController::Project))
            connect(bound, &QAction::triggered, this, &EffectControls::showAddMenu);
    }
    connect(m_addMenu, &EffectAddMenu::itemSelected, this, &EffectControls::addEffect);
    connect(effectList(), &EffectList::effectsSelected, this, &EffectControls::activate);
}

EffectControls::~EffectControls()
{
    LOG_INFO(effectControlsPanelLog) << "~EffectControls()";
}

QPushButton *EffectControls::createAddButton(QWidget *header)
{
    auto *button = new QPushButton(header);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

EditableItemList *EffectControls::createList(QWidget *contents, QVBoxLayout *)
{
    return new EffectList(contents);
}

EffectList *EffectControls::effectList() const
{
    // The static cast holds because createList makes nothing but an EffectList.
    return static_cast<EffectList *>(list());
}

bool EffectControls::hasSelectedItems() const
{
    return !list()->selectedWidgets().isEmpty();
}

QList<EffectItem *> EffectControls::selectedItems() const
{
    QList<EffectItem *> rows;
    for (WidgetListItem *widget : list()->selectedWidgets())
        if (auto *row = qobject_cast<EffectItem *>(widget))
            rows << row;
    return rows;
}

void EffectControls::followLayer(Project::Layer *layer)
{
    connect(layer, &Project::Layer::effectAdded, this, &EffectControls::addEffectAndSetVisible);
    connect(layer, &Project::Layer::effectRemoved, effectList(), &EffectList::removeEffect);
    connect(layer, &Project::Layer::effectsReordered, effectList(), &EffectList::updateEffects);
    connect(layer, &Project::Layer::stateChanged, this, &EffectControls::updateDisplayMode);
    effectList()->updateEffects();
    // The search is emptied before the type is set, so hasEffects isn't asked with words left from
    // the previous layer.
    m_addMenu->clearSearch();
    m_addMenu->setLayerType(Project::Layer::layerTypeName(layer->type()));
    addButton()->setEnabled(m_addMenu->hasEffects());
}

void EffectControls::clearList()
{
    list()->deleteAllWidgets();
}

int EffectControls::displayMode(const Project::Layer &layer) const
{
    return int(layer.effectsDisplayMode());
}

QString EffectControls::displayModeText(int mode) const
{
    return mode == Project::Layer::Disable ? tr("Disable all") : tr("Apply");
}

QVariant EffectControls::displayModeValue(int mode) const
{
    return QVariant::fromValue(Project::Layer::EffectsDisplayMode(mode));
}

void EffectControls::addEffect(const QModelIndex &effectTypeIndex)
{
    Project::Layer *layer = this->layer();
    if (!layer || !project())
        return;
    const QString typeId = effectTypeIndex.data(Qt::UserRole + 1).toString();
    // An index of the menu's proxy, or a row without a type id, ends here.
    if (typeId.isEmpty() || effectTypeIndex.model() != m_effectsModel)
        return;
    LOG_INFO(effectControlsPanelLog) << "EffectControls::addEffect()" << typeId;
    Project::Effects::Effect *effect = EffectFactory::instance().create(typeId);
    if (!effect) {
        LOG_WARNING(effectControlsPanelLog) << "EffectControls::addEffect() The effect" << typeId << "is not available.";
        return;
    }
    effect->setSelected(true);
    // The new effect goes in at the place of the first selected one: with effects 2 and 4 selected
    // that is 2, with none selected 0.
    int index = 0;
    const QList<Project::Effects::Effect *> effects = layer->effects();
    for (int i = 0; i < effects.size(); ++i) {
        if (effects.at(i)->isSelected()) {
            index = i;
            break;
        }
    }
    project()->undoStack()->push(new Project::Commands::EffectAdd(layer, effect, index));
    if (contents()->isHidden())
        contents()->show();
    activate();
}

void EffectControls::addEffectAndSetVisible(Project::Effects::Effect *effect, int index)
{
    contents()->show();
    // Keeps the header's toggle in step with the contents just shown.
    toggle()->setChecked(true);
    effectList()->addEffect(effect, index);
}

void EffectControls::showAddMenu()
{
    QPushButton *button = addButton();
    if (m_addMenu->isVisible() || !button->isEnabled())
        return;
    m_addMenu->clearSearch();
    QWidget *top = window();
    const int half = top->height() / 2;
    // Measured from the window's top: in a window 600 high with the button at 250, half is 300 and
    // below is 350, so the menu opens downwards, at most min(325, 300) = 300 high.
    const int buttonTop = button->mapToGlobal(QPoint(0, 0)).y() - top->mapToGlobal(QPoint(0, 0)).y();
    const int below = top->height() - buttonTop;
    // Wholly on the screen too, wherever the window lies on it.
    const QRect opener(button->mapToGlobal(QPoint(0, 0)), button->size());
    const auto placed = [this, opener](const QPoint &position) {
        return PopupPlacement::onScreen(QRect(position, m_addMenu->size()), opener).topLeft();
    };
    if (buttonTop > below) {
        m_addMenu->setMaximumHeight(std::min(buttonTop, half));
        m_addMenu->show();
        // Worked out after show(), because the menu's bottom edge has to meet the button's top and
        // so its final height counts. The right edges line up: a button 30 wide and a menu 250
        // wide give x = -220.
        QPoint position = button->mapToGlobal(QPoint(button->width() - m_addMenu->width(), -m_addMenu->height()));
        const int windowTop = top->frameGeometry().top();
        // A menu reaching above the window's frame is put 25 pixels below that frame's top.
        if (position.y() < windowTop)
            position.setY(windowTop + 25);
        m_addMenu->move(placed(position));
    } else {
        m_addMenu->setMaximumHeight(std::min(below - 25, half));
        // Downwards the height is settled before the menu shows, so it can be moved first and
        // appears in its place.
        m_addMenu->fitToContents();
        m_addMenu->move(placed(button->mapToGlobal(QPoint(button->width() - m_addMenu->width(), button->height()))));
        m_addMenu->show();
    }
}
