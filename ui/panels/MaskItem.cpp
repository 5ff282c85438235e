/*
 * Shows one mask as a header over a foldable area of controls and turns what the user does there
 * into commands. An edit pushes a command, the mask changes and reports it, and updateControls
 * paints the header from the mask with signals blocked, so that the repaint is not taken for a new
 * edit. The fold state and the display flag used during a colour pick are written to the mask
 * directly and leave no undo entry. Project and mask are held through guarded pointers, which turn
 * null if the object goes first. The name field being enabled is the sign that a rename is under
 * way.
 */
#include "ui/panels/MaskItem.h"

#include "app/Log.h"
#include "project/Maskable.h"
#include "project/Project.h"
#include "project/commands/MaskMultiPropertyChange.h"
#include "project/commands/MaskPropertyChange.h"
#include "project/commands/MaskPropertyReset.h"
#include "project/masks/Mask.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/InlineNameEdit.h"
#include "ui/widgets/TextValidator.h"
#include "ui/widgets/ToggleButton.h"
#include "ui/widgets/UndoLineEdit.h"
#include "ui/widgets/VisualTabOrder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// For "union" the files are mask-union-normal.png, mask-union-active.png and
// mask-union-disabled.png under :/images/icon/. The first shows an unchecked button, the second a
// checked one.
QIcon maskModeIcon(const QString &name)
{
    QIcon icon;
    const QString base = QStringLiteral(":/images/icon/mask-%1-").arg(name);
    icon.addFile(base + QStringLiteral("normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(base + QStringLiteral("active.png"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(base + QStringLiteral("disabled.png"), QSize(), QIcon::Disabled, QIcon::On);
    return icon;
}

QPushButton *maskModeButton(QWidget *parent, const QString &objectName, const QString &iconName,
                            const QString &toolTip, const QString &qaid)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(14, 14);
    button->setStyleSheet(QStringLiteral("margin: 0;"));
    button->setCheckable(true);
    button->setFlat(true);
    button->setIconSize(QSize(12, 12));
    button->setIcon(maskModeIcon(iconName));
    button->setToolTip(toolTip);
    button->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    button->setProperty("qaid", qaid);
    return button;
}

} // namespace

// A QPointer can watch only a QObject, so the owner is kept twice: as the Maskable that callers
// want and as the QObject found behind it, which tells owner() whether it still exists.
MaskItem::MaskItem(Project::Project *project, Project::Maskable *owner, Project::Masks::Mask *mask, QWidget *parent)
    : PropertyRowItem(parent)
    , m_project(project)
    , m_owner(owner)
    , m_ownerObject(dynamic_cast<QObject *>(owner))
    , m_mask(mask)
{
    registerPanelResources();
    buildWidgetTree();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateControls();

    // One filter serves the name field, the row itself and, through propertyLabel, the labels of
    // the properties. eventFilter tells them apart by the watched object.
    m_maskName->installEventFilter(this);
    installEventFilter(this);

    m_validator = new TextValidator(this);
    connect(m_validator, &TextValidator::validChanged, this, &MaskItem::restyleNameEditor);
    m_maskName->setValidator(m_validator);

    if (m_mask)
        connect(m_mask, &Project::Masks::Mask::stateChanged, this, &MaskItem::updateControls);
    connect(m_activeToggle, &QCheckBox::toggled, this, &MaskItem::toggleActive);
    connect(contentsToggle(), &QPushButton::toggled, this, &MaskItem::togglePropertyControls);
    connect(m_union, &QPushButton::released, this,
            [this] { changedValue(QStringLiteral("mode"), QVariant::fromValue(Project::Masks::Mask::Union)); });
    connect(m_subtract, &QPushButton::released, this,
            [this] { changedValue(QStringLiteral("mode"), QVariant::fromValue(Project::Masks::Mask::Subtract)); });
    connect(m_intersect, &QPushButton::released, this,
            [this] { changedValue(QStringLiteral("mode"), QVariant::fromValue(Project::Masks::Mask::Intersect)); });

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &MaskItem::updateLayout);

    const bool expanded = m_mask && m_mask->expanded();
    // setChecked emits toggled only when the state changes, so a toggle already in the wanted
    // state would not reach togglePropertyControls. Setting the visibility as well makes the area
    // match in both cases.
    contentsToggle()->setChecked(expanded);
    propertiesArea()->setVisible(expanded);

    generatePropertyControls();
}

MaskItem::~MaskItem()
{
    // A colour pick that is still running must not leave its owner shown without the mask.
    setColorPicking(false);
}

void MaskItem::buildWidgetTree()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MaskItem"));
    resize(358, 47);
    setWindowTitle(QStringLiteral("Form"));
    setProperty("qaid", QStringLiteral("mask-item"));

    QVBoxLayout *verticalLayout = buildRowLayout(5, QMargins(0, 0, 0, 0));

    QHBoxLayout *headerLayout = buildHeader(0);
    QWidget *header = headerLayout->parentWidget();

    m_activeToggle = new QCheckBox(header);
    m_activeToggle->setObjectName(QStringLiteral("activeToggle"));
    m_activeToggle->setChecked(true);
    m_activeToggle->setToolTip(tr("Toggle mask on/off"));
    m_activeToggle->setProperty("type", QStringLiteral("tlvisibility-dark"));
    m_activeToggle->setProperty("qaid", QStringLiteral("mask-item__active"));
    headerLayout->addWidget(m_activeToggle);
    headerLayout->addItem(new QSpacerItem(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    buildContentsToggle()->setProperty("qaid", QStringLiteral("mask-item__expand"));

    m_maskName = new UndoLineEdit(header);
    m_maskName->setObjectName(QStringLiteral("maskName"));
    // Disabled means that no rename is running. startEditingName enables the field,
    // stopEditingName disables it again, and eventFilter reads the state to decide whether Return
    // may start a rename.
    m_maskName->setEnabled(false);
    m_maskName->setFixedHeight(28);
    m_maskName->setContextMenuPolicy(Qt::NoContextMenu);
    m_maskName->setMaxLength(50);
    m_maskName->setPlaceholderText(tr("Mask name"));
    m_maskName->setProperty("qaid", QStringLiteral("mask-item__name"));
    headerLayout->addWidget(m_maskName);
    headerLayout->addItem(new QSpacerItem(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    m_modes = new QWidget(header);
    m_modes->setObjectName(QStringLiteral("modes"));
    m_modes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_modesLayout = new QHBoxLayout(m_modes);
    m_modesLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_modesLayout->setContentsMargins(0, 0, 0, 0);
    m_union = maskModeButton(m_modes, QStringLiteral("btn_union"), QStringLiteral("union"),
                             tr("Union with previous masks"), QStringLiteral("mask-item__union"));
    m_subtract = maskModeButton(m_modes, QStringLiteral("btn_subtract"), QStringLiteral("subtract"),
                                tr("Subtract from previous masks"), QStringLiteral("mask-item__subtract"));
    m_intersect = maskModeButton(m_modes, QStringLiteral("btn_intersect"), QStringLiteral("intersect"),
                                 tr("Intersect with previous masks"), QStringLiteral("mask-item__intersect"));
    m_modesLayout->addWidget(m_union);
    m_modesLayout->addWidget(m_subtract);
    m_modesLayout->addWidget(m_intersect);
    headerLayout->addWidget(m_modes);

    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setObjectName(QStringLiteral("mode"));
    // Checking one mode clears the other two. updateControls relies on this and checks just the
    // button of the mask's mode.
    m_modeGroup->setExclusive(true);
    m_modeGroup->addButton(m_union);
    m_modeGroup->addButton(m_subtract);
    m_modeGroup->addButton(m_intersect);
    VisualTabOrder::makeOneStop(m_modeGroup);

    verticalLayout->addWidget(header);
    verticalLayout->addWidget(buildPropertiesArea(QStringLiteral("maskProperties"), QStringLiteral("maskPropertiesLayout")));
}

QUuid MaskItem::uuid() const
{
    return m_mask ? m_mask->id() : WidgetListItem::uuid();
}

Project::Masks::Mask *MaskItem::mask() const
{
    return m_mask;
}

Project::Maskable *MaskItem::owner() const
{
    // The plain pointer cannot tell that the owner is gone, but its guarded twin can. An owner
    // that is no QObject gives null too, since the cast in the constructor then found nothing to
    // watch.
    return m_ownerObject ? m_owner : nullptr;
}

void MaskItem::updateControls()
{
    if (!m_mask)
        return;
    // Without the block, setChecked on the toggle would emit toggled and run toggleActive from a
    // mere repaint. The old states are put back at the end instead of a plain false, so a block
    // set by a caller stays in force. The mode buttons need no block of their own: they are wired
    // by released, which setChecked does not emit.
    const bool rowBlocked = blockSignals(true);
    const bool toggleBlocked = m_activeToggle->blockSignals(true);
    const bool groupBlocked = m_modeGroup->blockSignals(true);

    const bool active = m_mask->active();
    m_maskName->setText(m_mask->name());
    m_maskName->setReadOnly(!active);
    m_activeToggle->setChecked(active);
    // Both conditions must hold: an active mask still has its mode buttons disabled while
    // m_modeButtonsEnabled is false.
    const bool modesEnabled = active && m_modeButtonsEnabled;
    m_union->setEnabled(modesEnabled);
    m_subtract->setEnabled(modesEnabled);
    m_intersect->setEnabled(modesEnabled);
    switch (m_mask->mode()) {
    case Project::Masks::Mask::Subtract: m_subtract->setChecked(true); break;
    case Project::Masks::Mask::Intersect: m_intersect->setChecked(true); break;
    // Union and any mode not named above end here, so one button gets checked whatever the mask
    // reports.
    default: m_union->setChecked(true); break;
    }
    propertiesArea()->setEnabled(active);

    m_modeGroup->blockSignals(groupBlocked);
    m_activeToggle->blockSignals(toggleBlocked);
    blockSignals(rowBlocked);
}

// Returns true when a rename was already running and false when this call began one. The field is
// enabled before it is given the focus, because Qt gives none to a disabled widget.
bool MaskItem::startEditingName()
{
    if (m_maskName->isEnabled())
        return true;
    m_maskName->setEnabled(true);
    m_maskName->setFocus(Qt::OtherFocusReason);
    m_maskName->selectAll();
    return false;
}

// Both ways out of a rename come here. If the mask is named "Sky", accepting a valid "Sky 2"
// pushes a command, while accepting "Sky" unchanged or cancelling pushes nothing and writes "Sky"
// back into the field. Disabling the field then ends the rename.
void MaskItem::stopEditingName(bool acceptChanges)
{
    if (!m_mask)
        return;
    const QString text = m_maskName->text();
    // A name the validator does not accept, empty or of white space alone, leaves the old one.
    if (acceptChanges && m_maskName->hasAcceptableInput() && text != m_mask->name() && m_project)
        m_project->undoStack()->push(
            new Project::Commands::MaskPropertyChange(m_mask, QStringLiteral("name"), text, true));
    else
        m_maskName->setText(m_mask->name());
    m_maskName->setEnabled(false);
}

void MaskItem::restyleNameEditor(bool isValid)
{
    // Qt does not look at style sheet rules that depend on a property again when the property
    // changes, so the style has to be taken off and put on anew for the valid or invalid look to
    // show.
    m_maskName->setProperty("valid", isValid);
    m_maskName->style()->unpolish(m_maskName);
    m_maskName->style()->polish(m_maskName);
}

// The comparison keeps a call that brings the mask's present state from adding an undo entry that
// changes nothing. The silent set at the end brings the box in line when the slot is called by
// something other than the box, without running the slot a second time.
void MaskItem::toggleActive(bool newState)
{
    if (m_mask && m_project && newState != m_mask->active())
        m_project->undoStack()->push(
            new Project::Commands::MaskPropertyChange(m_mask, QStringLiteral("active"), newState, true));
    setCheckedSilently(m_activeToggle, newState);
}

void MaskItem::togglePropertyControls(bool visible)
{
    // Folding is stored on the mask without a command, so undo does not step through it. A row
    // built later for the same mask reads the state back in the constructor and opens the same
    // way.
    if (m_mask && visible != m_mask->expanded())
        m_mask->setExpanded(visible);
    showProperties(visible);
}

void MaskItem::setModeButtonsEnabled(bool enabled)
{
    // The wish is remembered because updateControls sets the same buttons on every stateChanged
    // and would otherwise lose it.
    m_modeButtonsEnabled = enabled;
    m_intersect->setEnabled(enabled);
    m_subtract->setEnabled(enabled);
    m_union->setEnabled(enabled);
}

void MaskItem::generatePropertyControls()
{
    if (!m_mask)
        return;
    // The type decides which function runs, and most of them cast the mask to its class unchecked
    // on the strength of it. Each adds widgets and connections, so a second call would lay a
    // second set over the first. A type without a case leaves the area empty.
    switch (Project::Masks::Mask::Type(m_mask->type())) {
    case Project::Masks::Mask::Type::Color: generateColorMaskControls(); break;
    case Project::Masks::Mask::Type::Edge: generateEdgeMaskControls(); break;
    case Project::Masks::Mask::Type::Gradient: generateGradientMaskControls(); break;
    case Project::Masks::Mask::Type::Luminance: generateLuminanceMaskControls(); break;
    case Project::Masks::Mask::Type::Vector: generateVectorMaskControls(); break;
    case Project::Masks::Mask::Type::Area: generateAreaMaskControls(); break;
    case Project::Masks::Mask::Type::Alpha: generateAlphaMaskControls(); break;
    }
}

void MaskItem::pushValue(const QString &propertyName, const QVariant &newValue, bool closing)
{
    if (!m_mask || !m_project)
        return;
    m_project->undoStack()->push(new Project::Commands::MaskPropertyChange(m_mask, propertyName, newValue, closing));
}

// All values travel in one command, so a change to several settings is one step on the undo stack.
// closing is handed on as given: the colour controls pass false for a value still in motion and
// true for the final one.
void MaskItem::pushMultiPropertyChange(const QVariantMap &values, bool closing)
{
    if (!m_mask || !m_project)
        return;
    m_project->undoStack()->push(
        new Project::Commands::MaskMultiPropertyChange(m_mask, values, QStringLiteral("Set %1 properties"), closing));
}

// Ties the label to a mask property by name. eventFilter reads the name back on a double click and
// pushes a reset for it, so the text must be the exact property name. The label has no parent
// until a layout takes it.
QLabel *MaskItem::propertyLabel(const QString &text, const QString &property, const QString &toolTip)
{
    auto *label = new QLabel(text);
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    label->setProperty("mask-property", property);
    label->installEventFilter(this);
    if (!toolTip.isEmpty())
        label->setToolTip(toolTip);
    return label;
}

void MaskItem::setColorPicking(bool picking)
{
    // A call that repeats the present state ends here, so the destructor can switch picking off
    // without knowing whether it was on.
    if (picking == m_pickingColor)
        return;
    m_pickingColor = picking;
    // The renderer leaves a mask with the display flag out while a colour is picked, so the pick
    // sees the unmasked picture; the mask's saved state and the undo stack are left alone.
    if (m_mask)
        m_mask->setDisplayFlag(picking);
}

void MaskItem::updateLayout()
{
    updateRowLayout(m_modesLayout, {m_intersect, m_subtract, m_union}, 0.8);
}

bool MaskItem::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_mask)
        return WidgetListItem::eventFilter(watched, event);

    if (watched == m_maskName) {
        // An inactive mask cannot be renamed, in line with the read-only state set by
        // updateControls. For an active one, an event used by the rename returns true and goes no
        // further.
        if (!m_mask->active())
            return WidgetListItem::eventFilter(watched, event);
        if (filterInlineNameEdit(m_maskName, event, [this] { startEditingName(); },
                                 [this](bool accept) { stopEditingName(accept); }))
            return true;
        return WidgetListItem::eventFilter(watched, event);
    }

    if (watched == this) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return starts a rename only while the row itself has the focus and no rename is
            // running. The key press is used up, so nothing else acts on it.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && hasFocus() && !m_maskName->isEnabled()) {
                startEditingName();
                return true;
            }
        }
        return WidgetListItem::eventFilter(watched, event);
    }

    // What remains are the labels from propertyLabel. A double click on one tagged "size" pushes a
    // reset of size; a widget without the tag gives an empty name and is passed over. The event
    // still goes on to the base class.
    if (event->type() == QEvent::MouseButtonDblClick && m_project) {
        const QString property = watched->property("mask-property").toString();
        if (!property.isEmpty())
            m_project->undoStack()->push(new Project::Commands::MaskPropertyReset(m_mask, property, false));
    }
    return WidgetListItem::eventFilter(watched, event);
}
