/*
 * Drives one effect's row: a header with tools, the mask list and the property controls. Edits of
 * values, masks and the on/off state go out as commands on the project's undo stack, and the
 * widgets are brought up to date by the effect's own signals. Value edits run through pushValue,
 * which tells live changes from final ones; each valueChanged then passes the effect's state to
 * its plug-in. Held modifier keys travel separately, as render flags that followHeldKeys must
 * clear once the row can no longer see a release.
 */
#include "ui/panels/EffectItem.h"

#include "app/Log.h"
#include "project/Project.h"
#include "project/commands/EffectPropertyChange.h"
#include "project/commands/EffectPropertyReset.h"
#include "project/commands/EffectReset.h"
#include "project/commands/EffectToggle.h"
#include "project/commands/MaskAdd.h"
#include "project/effects/Effect.h"
#include "project/masks/Mask.h"
#include "plugins/framework/include/EffectParams.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "render/plugin-host/PluginHostUIAPI.h"
#include "ui/panels/DragMoveMacro.h"
#include "ui/panels/MaskList.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/GradientPropertyEditor.h"
#include "ui/widgets/HeldModifiers.h"
#include "ui/widgets/ToggleButton.h"
#include "ui/widgets/VisibilityButton.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

const char *const effectItemLog = "ui_effect-list";

// Each state has a picture of its own: "mask" gives ":/images/icon/mask-normal.png" and the same
// with "disabled". Without withActive there is no picture for the checked state, and QIcon falls
// back on another one.
QIcon effectItemIcon(const QString &name, bool withActive)
{
    QIcon icon;
    const QString base = QStringLiteral(":/images/icon/%1-").arg(name);
    icon.addFile(base + QStringLiteral("normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    if (withActive)
        icon.addFile(base + QStringLiteral("active.png"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(base + QStringLiteral("disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

QPushButton *effectItemToolButton(QWidget *parent, const QString &objectName, const QString &toolTip)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(14, 14);
    button->setAutoDefault(true);
    button->setFlat(true);
    button->setToolTip(toolTip);
    button->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    return button;
}

// Takes the mode as a number, so a value outside the four known ones can arrive; it gives an empty
// text.
QString effectMaskDisplayText(int mode)
{
    switch (mode) {
    case Project::Effects::Effect::Apply: return EffectItem::tr("Apply");
    case Project::Effects::Effect::Show: return EffectItem::tr("Show");
    case Project::Effects::Effect::Overlay: return EffectItem::tr("Overlay");
    case Project::Effects::Effect::DisableAll: return EffectItem::tr("Disable all");
    default: return QString();
    }
}

// Limits what can become a render flag: Meta or the keypad bit is dropped even when an effect asks
// for it.
constexpr int effectItemModifierFlags = Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier;

} // namespace

// The effect must not be null: its state is read and its signals are connected without a test. The
// on/off button takes its state before its toggled signal is connected, so building a row pushes
// no command.
EffectItem::EffectItem(Project::Project *project, Project::Effects::Effect *effect, QWidget *parent)
    : PropertyRowItem(parent)
    , m_project(project)
    , m_effect(effect)
{
    registerPanelResources();
    buildForm();
    installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_effectName->setText(effect->displayName());
    m_effectName->setElideMode(Qt::ElideRight);
    m_effectName->setSingleLine(true);
    m_effectName->installEventFilter(this);

    m_auto->setVisible(effect->isAuto());
    m_presets->setVisible(effect->hasPresets());
    connect(m_presets, &QPushButton::pressed, this, &EffectItem::showPresetsMenu);
    connect(m_reset, &QPushButton::released, this, &EffectItem::resetValues);

    m_activeToggle->setChecked(effect->isActive());
    connect(m_activeToggle, &QCheckBox::toggled, this, &EffectItem::toggleEffectActive);
    connect(effect, &Project::Effects::Effect::activeToggled, this, &EffectItem::toggleEffectActive);
    connect(contentsToggle(), &QPushButton::toggled, this, &EffectItem::toggleEffectProperties);

    setAcceptDrops(true);
    m_maskDropIndicator->hide();

    m_masksList->setDragEnabled(true);
    m_masksList->setProject(project);
    m_masksList->setMaskObject(effect);
    connect(m_masksList, &WidgetList::itemsChanged, this, &EffectItem::resizeMasksList);
    // The mask object was set before itemsChanged was connected, so the first sizing has to be
    // asked for.
    resizeMasksList();

    m_maskDisplay->setText(effectMaskDisplayText(int(effect->maskDisplayMode())));
    connect(m_maskDisplay, &QPushButton::released, this, &EffectItem::showMaskDisplayMenu);
    connect(m_mask, &QPushButton::released, this, &EffectItem::showAddMaskMenu);

    connect(effect, &Project::Effects::Effect::maskAdded, this, [this](MaskPtr mask, int index) {
        m_masksList->addMask(mask, index);
        resizeMasksList();
    });
    connect(effect, &Project::Effects::Effect::maskRemoved, this, [this](MaskPtr mask) {
        m_masksList->removeMask(mask);
        resizeMasksList();
    });
    connect(effect, &Project::Effects::Effect::masksReordered, this, &EffectItem::updateMasks);
    connect(effect, &Project::Effects::Effect::stateChanged, this, &EffectItem::updateDisplayMode);
    connect(m_masksList, &MaskList::masksSelected, this, &EffectItem::masksSelected);

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &EffectItem::updateLayout);

    generatePropertyControls();

    connect(effect, &Project::Effects::Effect::valueChanged, this, &EffectItem::toggleResetButton);
    connect(effect, &Project::Effects::Effect::valueChanged, this, &EffectItem::syncStateToPlugin);
    syncStateToPlugin();
    // Keys that leave the row are let go elsewhere, or in another program: the row hears of no release.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The new focus widget is null when nothing in the program has the focus. A move between
        // the row's own controls keeps the flags, as their keys are still seen here.
        if (m_heldModifierFlags && (!now || (now != this && !isAncestorOf(now))))
            followHeldKeys(Qt::NoModifier);
    });

    // Both calls pass a state the effect already has, so they only bring the widgets in line.
    toggleEffectActive(effect->isActive());
    toggleEffectProperties(effect->isExpanded());
}

EffectItem::~EffectItem()
{
    // The effect can outlive its row, and without this a modifier held down now would leave its
    // render flag set.
    followHeldKeys(Qt::NoModifier);
    // A pick still open ends while the row can still follow the effect it changes.
    for (ColorPickerWell *well : findChildren<ColorPickerWell *>())
        well->acceptPick();
    for (GradientPropertyEditor *editor : findChildren<GradientPropertyEditor *>())
        editor->acceptPick();
}

void EffectItem::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EffectItem"));
    resize(316, 64);

    QVBoxLayout *verticalLayout = buildRowLayout(0, QMargins(0, 1, 0, 1));

    QHBoxLayout *headerLayout = buildHeader(5);
    QWidget *header = headerLayout->parentWidget();
    headerLayout->setContentsMargins(10, 0, 10, 0);

    m_activeToggle = new VisibilityButton(header);
    m_activeToggle->setObjectName(QStringLiteral("activeToggle"));
    m_activeToggle->setChecked(true);
    m_activeToggle->setToolTip(tr("Toggle effect on/off"));
    headerLayout->addWidget(m_activeToggle);

    buildContentsToggle()->setAutoDefault(true);

    m_effectName = new ElidedLabel(header);
    m_effectName->setObjectName(QStringLiteral("effectName"));
    // Ignored drops the text's own width from the layout's reckoning: a long name is cut short
    // with an ellipsis instead of widening the row.
    m_effectName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_effectName->setText(QStringLiteral("Name"));
    m_effectName->setProperty("qaid", QStringLiteral("effect-item__name"));
    headerLayout->addWidget(m_effectName);

    m_effectTools = new QWidget(header);
    m_effectTools->setObjectName(QStringLiteral("effectTools"));
    m_effectTools->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_toolsLayout = new QHBoxLayout(m_effectTools);
    m_toolsLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_toolsLayout->setSpacing(5);
    m_toolsLayout->setContentsMargins(0, 0, 0, 0);

    m_auto = effectItemToolButton(m_effectTools, QStringLiteral("btn_auto"), tr("Use automatic mode"));
    m_auto->setFixedSize(33, 14);
    m_auto->setIcon(effectItemIcon(QStringLiteral("auto"), true));
    m_auto->setIconSize(QSize(31, 12));
    m_auto->setCheckable(true);
    m_presets = effectItemToolButton(m_effectTools, QStringLiteral("btn_presets"), tr("Show presets menu"));
    m_presets->setIcon(effectItemIcon(QStringLiteral("presets"), true));
    m_reset = effectItemToolButton(m_effectTools, QStringLiteral("btn_reset"), tr("Reset effect properties"));
    m_reset->setIcon(effectItemIcon(QStringLiteral("reset-small"), true));
    m_mask = effectItemToolButton(m_effectTools, QStringLiteral("btn_mask"), tr("Add effect mask"));
    m_mask->setIcon(effectItemIcon(QStringLiteral("mask"), false));
    m_maskDisplay = new QPushButton(m_effectTools);
    m_maskDisplay->setObjectName(QStringLiteral("btn_maskDisplay"));
    m_maskDisplay->setLayoutDirection(Qt::RightToLeft);
    QIcon caret;
    caret.addFile(QStringLiteral(":/images/icon/caret-down-normal.png"), QSize(), QIcon::Normal);
    caret.addFile(QStringLiteral(":/images/icon/caret-down-disabled.png"), QSize(), QIcon::Disabled);
    m_maskDisplay->setIcon(caret);
    m_maskDisplay->setIconSize(QSize(8, 8));
    m_maskDisplay->setAutoDefault(true);
    m_maskDisplay->setFlat(true);
    m_maskDisplay->setToolTip(tr("Mask display mode"));
    for (QPushButton *button : {m_auto, m_presets, m_reset, m_mask, m_maskDisplay})
        m_toolsLayout->addWidget(button);
    headerLayout->addWidget(m_effectTools);
    verticalLayout->addWidget(header);

    m_masksContainer = new QWidget(this);
    m_masksContainer->setObjectName(QStringLiteral("masksContainer"));
    auto *masksLayout = new QVBoxLayout(m_masksContainer);
    masksLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    masksLayout->setSpacing(0);
    masksLayout->setContentsMargins(8, 0, 10, 0);
    m_maskDropIndicator = new QWidget(m_masksContainer);
    m_maskDropIndicator->setObjectName(QStringLiteral("maskDropIndicator"));
    m_maskDropIndicator->setMinimumSize(0, 2);
    // 16777215 is Qt's largest widget size, so the indicator is free in width and held at 2 pixels
    // in height.
    m_maskDropIndicator->setMaximumSize(16777215, 2);
    m_maskDropIndicator->setProperty("type", QStringLiteral("tllist-dropindicator"));
    masksLayout->addWidget(m_maskDropIndicator);
    m_masksList = new MaskList(m_masksContainer);
    m_masksList->setObjectName(QStringLiteral("masksList"));
    m_masksList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    masksLayout->addWidget(m_masksList);
    verticalLayout->addWidget(m_masksContainer);

    QWidget *properties = buildPropertiesArea(QStringLiteral("effectProperties"), QStringLiteral("effectPropertiesLayout"));
    properties->layout()->setContentsMargins(8, 0, 10, 8);
    verticalLayout->addWidget(properties);
}

QUuid EffectItem::uuid() const
{
    return m_effect ? m_effect->id() : WidgetListItem::uuid();
}

bool EffectItem::hasSelectedMasks() const
{
    return !m_masksList->selectedWidgets().isEmpty();
}

void EffectItem::pasteMask()
{
    m_masksList->pasteItems();
}

void EffectItem::setSelected(bool state)
{
    WidgetListItem::setSelected(state);
    // Deselecting the row takes its masks along; selecting it leaves them as they are.
    if (!state)
        m_masksList->clearSelection(true, nullptr);
}

void EffectItem::showMenuUnder(QMenu *menu, QPushButton *button)
{
    // A menu not yet shown has no settled width, which the next line needs to line up the right
    // edges: a button 14 wide and a menu 150 wide start it 136 pixels left of the button.
    menu->adjustSize();
    // Runs its own event loop and returns once the menu has closed, so the chosen action's handler
    // has run before the callers go on to delete the menu.
    menu->exec(button->mapToGlobal(QPoint(button->width() - menu->width(), button->height())));
}

void EffectItem::showAddMaskMenu()
{
    if (!m_effect)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QPair<QString, int>> types = {
        {tr("Gradient"), 2}, {tr("Vector"), 4}, {tr("Area"), 5}, {tr("Image Color Selection"), 0}, {tr("Image Luminance"), 3},
    };
    for (const auto &type : types) {
        const int number = type.second;
        connect(menu->addAction(type.first), &QAction::triggered, this, [this, number] { addMask(number); });
    }
    showMenuUnder(menu, m_mask);
    menu->deleteLater();
}

void EffectItem::updateDisplayMode()
{
    if (m_effect)
        m_maskDisplay->setText(effectMaskDisplayText(int(m_effect->maskDisplayMode())));
}

void EffectItem::showMaskDisplayMenu()
{
    if (!m_effect)
        return;
    auto *menu = new QMenu(this);
    // The number is written to the maskDisplayMode property as a final value, so one choice is one
    // finished edit. The button's text isn't set here but in updateDisplayMode, on the effect's
    // stateChanged.
    const QList<QPair<QString, int>> modes = {{tr("Apply"), 0}, {tr("Show"), 1}, {tr("Overlay"), 2}, {tr("Disable all"), 3}};
    for (const auto &mode : modes) {
        const int value = mode.second;
        connect(menu->addAction(mode.first), &QAction::triggered, this,
                [this, value] { pushValue(QStringLiteral("maskDisplayMode"), value, true); });
    }
    showMenuUnder(menu, m_maskDisplay);
    menu->deleteLater();
}

void EffectItem::addMask(int type)
{
    if (!m_effect || !m_project)
        return;
    // Made only after both pointers are tested; when the type yields no mask, nothing reaches the
    // undo stack.
    Project::Masks::Mask *mask = Project::Masks::Mask::create(type, m_effect);
    if (!mask)
        return;
    mask->setSelected(true);
    m_project->undoStack()->push(new Project::Commands::MaskAdd(m_effect, mask, m_masksList->currentIndex(0)));
}

void EffectItem::updateMasks()
{
    // A mere change of order keeps the height, so the row is resized only when the number of masks
    // differs.
    const int before = m_masksList->count();
    m_masksList->setMaskObject(m_effect);
    if (m_masksList->count() != before)
        resizeMasksList();
}

void EffectItem::resizeMasksList()
{
    const bool hasMasks = m_masksList->count() > 0;
    // Visibility comes before the resize: layouts leave hidden widgets out of sizeHint, so the new
    // height depends on it.
    m_masksList->setVisible(hasMasks);
    m_maskDisplay->setVisible(hasMasks);
    resize(width(), sizeHint().height());
    emit sizeChanged();
}

void EffectItem::toggleEffectActive(bool newState)
{
    // The button and the effect's activeToggled share this slot. A click differs from the effect's
    // state and pushes the command; a call that reports the effect's own state finds both equal
    // and pushes nothing.
    if (m_effect && m_project && newState != m_effect->isActive())
        m_project->undoStack()->push(new Project::Commands::EffectToggle(m_effect, true));
    // Silently, because a toggled signal here would call this slot once more.
    setCheckedSilently(m_activeToggle, newState);
    propertiesArea()->setEnabled(newState);
    m_effectName->setEnabled(newState);
}

void EffectItem::toggleEffectProperties(bool newState)
{
    // Folding is written straight to the effect and makes no undo step.
    if (m_effect && newState != m_effect->isExpanded())
        m_effect->setExpanded(newState);
    showProperties(newState);
    // An empty list stays hidden even in an unfolded row.
    m_masksList->setVisible(newState && m_masksList->count() > 0);
    emit sizeChanged();
}

void EffectItem::showPresetsMenu()
{
    if (!m_effect)
        return;
    // A press on the button while this row's menu is open only closes it.
    if (m_presetsMenu && m_presetsMenu->isVisible()) {
        m_presetsMenu->close();
        return;
    }
    auto *menu = new QMenu(this);
    const QVariantList presets = m_effect->presets();
    for (int i = 0; i < presets.size(); ++i) {
        const QVariantMap preset = presets.at(i).toMap();
        // A preset needs both entries; an invalid one is logged and left out, and when none
        // remains no menu opens.
        if (preset.contains(QStringLiteral("name")) && preset.contains(QStringLiteral("values"))) {
            QAction *action = menu->addAction(preset.value(QStringLiteral("name")).toString());
            // Carries the values along in the action, where applyPreset finds them again through
            // sender().
            action->setData(preset.value(QStringLiteral("values")));
            connect(action, &QAction::triggered, this, &EffectItem::applyPreset);
        } else {
            LOG_WARNING("ui_effect_list") << "Preset" << i << "of effect" << m_effect->type() << "is not valid.";
        }
    }
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    // Remembered before the menu runs, since a second press arrives while exec has not yet
    // returned.
    m_presetsMenu = menu;
    showMenuUnder(menu, m_presets);
    menu->deleteLater();
}

void EffectItem::applyPreset()
{
    // The slot works only as the target of a menu action's signal: the values come from the action
    // that sent it.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action || !m_effect || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    // The macro makes one undo step of it all: a preset with three values pushes three commands,
    // and a single undo takes them back together.
    stack->beginMacro(tr("Apply effect preset: %1").arg(m_effect->displayName()));
    const QVariantMap values = action->data().toMap();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        stack->push(new Project::Commands::EffectPropertyChange(m_effect, it.key(), it.value(), true));
    stack->endMacro();
}

void EffectItem::toggleResetButton()
{
    if (m_effect)
        m_reset->setEnabled(m_effect->hasChangedValues());
}

void EffectItem::resetValues()
{
    if (m_effect && m_project)
        m_project->undoStack()->push(new Project::Commands::EffectReset(m_effect, true));
}

// The closing flag is false for the steps of a running edit and true for the value it ends on.
// m_liveProperty holds the property whose live edit still waits for its final value, and is empty
// otherwise.
void EffectItem::pushValue(const QString &propertyName, const QVariant &newValue, bool closing)
{
    if (!m_effect || !m_project)
        return;
    // Editors often report a final value twice (a spin box on the keystroke and on Return, a curve
    // point on adding and on release): a final value that changes nothing and closes no live edit
    // would only add an empty undo step.
    const bool closesLiveEdit = m_liveProperty == propertyName;
    // With 5 stored and no edit live, a final 5 stops here. After live steps up to 8, a final 8
    // equals the stored value too, yet must go through to close the entry.
    if (closing && !closesLiveEdit && m_effect->hasProperty(propertyName) && m_effect->value(propertyName) == newValue)
        return;
    m_liveProperty = closing ? QString() : propertyName;
    QUndoStack *stack = m_project->undoStack();
    // QUndoStack lowers its index when a merged command turns obsolete and is removed: with the
    // live entry as the seventh on the stack, the index is 7 before the push and 6 after it.
    const int before = stack->index();
    stack->push(new Project::Commands::EffectPropertyChange(m_effect, propertyName, newValue, closing));
    // A live value back at the one its entry began with drops the entry from the history: no live
    // edit is left for the final value to close.
    if (stack->index() < before)
        m_liveProperty.clear();
}

void EffectItem::syncStateToPlugin()
{
    // valueChanged leads here, so a value the plug-in changes from within updateUI would come back
    // in; the flag ends such a nested call at once.
    if (m_syncing || !m_effect)
        return;
    m_syncing = true;
    PluginHostUIAPI host(m_effect);
    EffectParams params;
    params.effectId = m_effect->id();
    params.values = m_effect->values();
    params.watchProperty = m_effect->activeWatchProperty();
    params.renderFlags = 0;
    if (EffectPluginInstance *plugin = EffectFactory::instance().loadPlugin(m_effect->type()))
        plugin->updateUI(params, &host);
    m_syncing = false;
}

void EffectItem::updateLayout()
{
    updateRowLayout(m_toolsLayout, {m_auto, m_mask, m_maskDisplay, m_presets, m_reset}, 0.625);
    const int masksMargin = int(StyleHelper::shared()->size(0.3125));
    m_masksList->setContentsMargins(0, masksMargin, 0, masksMargin);
}

// Compares the keys now held with those held before and reports just the difference. For an effect
// that listens to Shift and Ctrl, pressing Ctrl while Shift is down gives pressed = Ctrl and
// released = 0. Qt::NoModifier releases whatever flags are still set.
void EffectItem::followHeldKeys(Qt::KeyboardModifiers held)
{
    // Each flag is the bit of its modifier.
    const int flags = m_effect ? int(held) & m_effect->uiKeyboardModifiers() & effectItemModifierFlags : 0;
    const int pressed = flags & ~m_heldModifierFlags;
    const int released = m_heldModifierFlags & ~flags;
    // Stored before the effect is told, so a call that comes back in here during setRenderFlag
    // sees the new state.
    m_heldModifierFlags = flags;
    if (!m_effect)
        return;
    if (pressed)
        m_effect->setRenderFlag(pressed, true);
    if (released)
        m_effect->setRenderFlag(released, false);
}

bool EffectItem::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_effect)
        return WidgetListItem::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A watched widget that names a property in "effect-property" has just that property reset
        // by a double click.
        const QString property = watched->property("effect-property").toString();
        if (!property.isEmpty() && m_project)
            m_project->undoStack()->push(new Project::Commands::EffectPropertyReset(m_effect, property, false));
    } else if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
               m_effect->uiKeyboardModifiers() != 0) {
        // Every key the row sees, on itself or passed on by its controls, says which modifiers are down.
        const auto *key = static_cast<QKeyEvent *>(event);
        Qt::KeyboardModifiers held = HeldModifiers::after(key);
        // AltGr stands for Alt to the plug-ins.
        if (key->key() == Qt::Key_AltGr)
            held.setFlag(Qt::AltModifier, event->type() == QEvent::KeyPress);
        followHeldKeys(held);
    }
    // The filter itself consumes nothing; whether the event goes on is for the base class to say.
    return WidgetListItem::eventFilter(watched, event);
}

void EffectItem::hideEvent(QHideEvent *event)
{
    // A hidden row gets no key releases, so flags still set would stay on.
    followHeldKeys(Qt::NoModifier);
    WidgetListItem::hideEvent(event);
}

void EffectItem::mousePressEvent(QMouseEvent *event)
{
    WidgetListItem::mousePressEvent(event);
    // Comes after the base class's handling, so whatever that selects, no mask of this row stays
    // selected.
    m_masksList->clearSelection(true, nullptr);
}

void EffectItem::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a row without masks takes a dragged mask itself: its mask list is hidden then, and a
    // hidden widget gets no drop events.
    if (m_masksList->count() > 0)
        return;
    if (event->mimeData() && event->mimeData()->hasFormat(MaskList::maskMimeType())) {
        event->acceptProposedAction();
        m_maskDropIndicator->show();
    }
}

void EffectItem::dragLeaveEvent(QDragLeaveEvent *)
{
    m_maskDropIndicator->hide();
}

void EffectItem::dropEvent(QDropEvent *event)
{
    m_maskDropIndicator->hide();
    if (m_masksList->count() > 0 || !event->mimeData() || !event->mimeData()->hasFormat(MaskList::maskMimeType()))
        return;
    if (!m_effect || !m_project)
        return;
    event->acceptProposedAction();
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return;
    // Built last, when nothing but its own failure can stop the drop: a mask made earlier would be
    // left without an owner by an early return.
    Project::Masks::Mask *mask = MaskList::maskFromDragPayload(event->mimeData()->data(MaskList::maskMimeType()));
    if (!mask)
        return;
    mask->setSelected(true);
    DragMoveMacro::pushDropped(event, m_project->undoStack(), new Project::Commands::MaskAdd(m_effect, mask, 0),
                               mask->name(), m_effect->displayName());
}
