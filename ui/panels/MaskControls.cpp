/*
 * Turns the general editable list panel into one for a layer's masks by filling in its hooks: the
 * add button, the list, the wiring to the layer, and the words and values of the display mode. A
 * new mask comes from the add menu through addMask, or from a drop on an empty list through
 * dropEvent; both mark it selected and make a MaskAdd command that names the layer and the
 * position. Neither puts a row in the list: the layer's signals, connected in followLayer, do
 * that.
 */
#include "ui/panels/MaskControls.h"

#include "app/Log.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/MaskAdd.h"
#include "project/masks/Mask.h"
#include "ui/panels/DragMoveMacro.h"
#include "ui/panels/MaskList.h"
#include "ui/widgets/MenuButton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

const char *const maskControlsLog = "ui_mask-list";

} // namespace

MaskControls::MaskControls(QWidget *parent)
    : EditableListPanel(maskControlsLog, parent)
{
    LOG_INFO(maskControlsLog) << "MaskControls()";
    // This has to come first: m_addButton and m_dropIndicator stay null until createAddButton and
    // createList have run, and the lines below use both. displayModeValue casts a mode number
    // straight to MaskDisplayMode, so the numbers beside the names must match that enum, whatever
    // their order here.
    buildPanel({QStringLiteral("MaskControls"), QSize(400, 34), tr("Masks"), QStringLiteral("mask-control"), tr("Add mask"),
                QStringLiteral("maskDisplayMode"),
                {{tr("Apply"), 0}, {tr("Replace"), 3}, {tr("Show"), 1}, {tr("Overlay"), 2}, {tr("Disable all"), 4}}});
    displayButton()->setFocusPolicy(Qt::TabFocus);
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
        // This number, not the menu position, reaches Mask::create: Gradient stands first but
        // passes 2. It is captured by value, as the loop is long over when an action fires.
        const int number = type.second;
        connect(action, &QAction::triggered, this, [this, number] { addMask(number); });
    }
    m_addButton->setMenu(m_addMenu);
    m_addButton->setMenuAlignment(1);
    connect(maskList(), &MaskList::masksSelected, this, &MaskControls::activate);
}

MaskControls::~MaskControls()
{
    LOG_INFO(maskControlsLog) << "~MaskControls()";
}

QPushButton *MaskControls::createAddButton(QWidget *header)
{
    m_addButton = new MenuButton(header);
    m_addButton->setEnabled(true);
    return m_addButton;
}

EditableItemList *MaskControls::createList(QWidget *contents, QVBoxLayout *contentsLayout)
{
    // The indicator joins the layout here, ahead of the list, which is only returned for the
    // caller to place. Equal height limits of 2 keep it a thin line at any width.
    m_dropIndicator = new QWidget(contents);
    m_dropIndicator->setObjectName(QStringLiteral("dropIndicator"));
    m_dropIndicator->setMinimumSize(0, 2);
    m_dropIndicator->setMaximumSize(16777215, 2);
    m_dropIndicator->setProperty("type", QStringLiteral("tllist-dropindicator"));
    contentsLayout->addWidget(m_dropIndicator);

    auto *list = new MaskList(contents);
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return list;
}

MaskList *MaskControls::maskList() const
{
    // The unchecked cast rests on createList, which makes nothing but a MaskList.
    return static_cast<MaskList *>(list());
}

void MaskControls::followLayer(Project::Layer *layer)
{
    connect(layer, &Project::Layer::maskAdded, maskList(), &MaskList::addMask);
    connect(layer, &Project::Layer::maskRemoved, maskList(), &MaskList::removeMask);
    connect(layer, &Project::Layer::masksReordered, maskList(), &MaskList::reloadMasks);
    connect(layer, &Project::Layer::stateChanged, this, &MaskControls::updateDisplayMode);
    // A layer destroyed while bound must not stay the list's owner.
    connect(layer, &QObject::destroyed, this, &MaskControls::dropLayer);
    maskList()->setMaskObject(layer);
}

void MaskControls::clearList()
{
    maskList()->setMaskObject(nullptr);
}

int MaskControls::displayMode(const Project::Layer &layer) const
{
    return int(layer.maskDisplayMode());
}

QString MaskControls::displayModeText(int mode) const
{
    switch (mode) {
    case Project::Layer::Apply: return tr("Apply");
    case Project::Layer::Show: return tr("Show");
    case Project::Layer::Overlay: return tr("Overlay");
    case Project::Layer::Replace: return tr("Replace");
    case Project::Layer::DisableAll: return tr("Disable all");
    default: return QString();
    }
}

QVariant MaskControls::displayModeValue(int mode) const
{
    return QVariant::fromValue(Project::Layer::MaskDisplayMode(mode));
}

void MaskControls::showAddMenu()
{
    m_addButton->showMenu();
}

void MaskControls::addMask(int type)
{
    Project::Layer *layer = this->layer();
    if (!layer || !project())
        return;
    Project::Masks::Mask *mask = Project::Masks::Mask::create(type, layer);
    if (!mask)
        return;
    mask->setSelected(true);
    // The new mask goes in at the first selected one: with masks A, B, C and both B and C
    // selected, the index is 1. With none selected it stays 0. The new mask is itself selected by
    // now, so the loop passes over it should the layer already list it.
    int index = 0;
    const QList<MaskPtr> masks = layer->masks();
    for (int i = 0; i < masks.size(); ++i) {
        if (masks.at(i) != mask && masks.at(i)->selected()) {
            index = i;
            break;
        }
    }
    project()->undoStack()->push(new Project::Commands::MaskAdd(layer, mask, index));
    if (contents()->isHidden())
        contents()->setVisible(true);
    activate();
}

bool MaskControls::acceptsDrop(const QMimeData *data) const
{
    // The panel takes a drop itself only while a layer is bound and its list has no rows.
    return layer() && list()->count() == 0 && data && data->hasFormat(MaskList::maskMimeType());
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
    if (!acceptsDrop(event->mimeData()) || !project())
        return;
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return;
    event->acceptProposedAction();
    Project::Masks::Mask *mask = MaskList::maskFromDragPayload(event->mimeData()->data(MaskList::maskMimeType()));
    if (!mask)
        return;
    mask->setSelected(true);
    // Position 0 is the one possible place, since acceptsDrop has just made sure that the list is
    // empty.
    DragMoveMacro::pushDropped(event, project()->undoStack(), new Project::Commands::MaskAdd(layer(), mask, 0),
                               mask->name(), layer()->displayName());
}
