/*
 * Keeps one list widget in step with the selected image or text layer, and turns the add button
 * into undoable item additions. updateSelectedLayer picks the kind of list to build; each switch
 * runs through clearContents first, so at most one of the two list pointers is set, and the other
 * methods branch by testing them. The project has to be set before a layer is selected, because a
 * list is given the project when it is constructed. Layer and project are held weakly and are
 * looked at again after a dialog, in whose event loop either may go.
 */
#include "ui/panels/ContentControls.h"

#include "app/Log.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/Project.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerItemAdd.h"
#include "ui/panels/ContentImageList.h"
#include "ui/panels/ContentTextList.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/PictureImport.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ModalFileChoice.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUndoStack>

namespace {
const char *const contentControlsLog = "ui_content-controls";
}

ContentControls::ContentControls(QWidget *parent) : SidePanel(SidePanel::Activation::EveryRequest, parent)
{
    LOG_INFO(contentControlsLog) << "ContentControls()";
    registerPanelResources();
    // The form comes first: folding, the connections and updateLayout below all use the widgets it
    // creates.
    buildForm();
    setFoldable(m_title, m_toggle, m_contents);
    m_addButton->hide();
    connect(m_addButton, &QPushButton::pressed, this, &ContentControls::addItemToLayer);
    // The icon side and the insets are plain numbers worked out from the style, so they have to be
    // worked out again when it changes.
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &ContentControls::updateLayout);
    updateLayout();
}

ContentControls::~ContentControls()
{
    LOG_INFO(contentControlsLog) << "~ContentControls()";
}

void ContentControls::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ContentControls"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 24);
    setProperty("type", QStringLiteral("tltoolwidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new PanelHeader(tr("Content"), this);
    m_toggle = header->toggle();
    m_title = header->heading();
    m_addButton = new QPushButton(header);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setToolTip(tr("Add content item"));
    m_addButton->setProperty("type", QStringLiteral("tltoolwidget-add"));
    m_addButton->setIcon(PanelHeader::addIcon());
    header->addButton(m_addButton);
    layout->addWidget(header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    // The list's width hint is ignored, so long rows cannot widen the panel; its height hint still
    // counts.
    m_contents->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_contentsLayout = new QVBoxLayout(m_contents);
    m_contentsLayout->setObjectName(QStringLiteral("layout"));
    m_contentsLayout->setSpacing(0);
    m_contentsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_contents);
}

// A list already shown is not rebuilt here. It was constructed with the project held at that time,
// and the next list built gets the new one.
void ContentControls::setProject(Project::Project *newProject)
{
    LOG_INFO(contentControlsLog) << "ContentControls::setProject()";
    m_project = newProject;
}

void ContentControls::updateSelectedLayer(Project::Layer *newLayer)
{
    if (newLayer == m_layer.data())
        return;
    LOG_INFO(contentControlsLog) << "ContentControls::updateSelectedLayer()"
                          << (newLayer ? newLayer->name() : QStringLiteral("(none)"));
    // No layer and a layer of another kind are treated alike. With m_layer null, addItemToLayer
    // and addImageFiles return at once, and with the list gone itemCount gives 0.
    if (!newLayer || (newLayer->type() != Project::Layer::Image && newLayer->type() != Project::Layer::Text)) {
        m_layer = nullptr;
        m_addButton->hide();
        clearContents();
        m_contents->hide();
        return;
    }
    m_layer = newLayer;
    m_addButton->show();
    if (newLayer->type() == Project::Layer::Image)
        showImageLayer(newLayer);
    else
        showTextLayer(newLayer);
    // The list is built even while the panel is folded, but its frame is shown only when the
    // toggle is checked, so selecting a layer does not unfold the panel.
    if (m_toggle->isChecked())
        m_contents->show();
}

// Replaces the list only. m_layer, which the adding methods work on, is set by updateSelectedLayer
// and not here.
void ContentControls::showImageLayer(Project::Layer *layer)
{
    LOG_INFO(contentControlsLog) << "ContentControls::showImageLayer()" << (layer ? layer->name() : QString());
    clearContents();
    m_imageList = new ContentImageList(m_project, m_contents);
    m_contentsLayout->addWidget(m_imageList);
    // Connected before setLayer, so that whatever the list emits while it takes in the layer
    // already reaches this panel.
    connect(m_imageList, &ContentImageList::activated, this, &ContentControls::activate);
    connect(m_imageList, &WidgetList::itemsChanged, this, &ContentControls::updateActions);
    m_imageList->setLayer(layer);
    // clearContents has set the margins to zero, and updateLayout gives the side insets only once
    // a list pointer is set, so it has to come last.
    updateLayout();
}

void ContentControls::showTextLayer(Project::Layer *layer)
{
    LOG_INFO(contentControlsLog) << "ContentControls::showTextLayer()" << (layer ? layer->name() : QString());
    clearContents();
    m_textList = new ContentTextList(m_project, m_contents);
    m_contentsLayout->addWidget(m_textList);
    connect(m_textList, &ContentTextList::activated, this, &ContentControls::activate);
    connect(m_textList, &WidgetList::itemsChanged, this, &ContentControls::updateActions);
    m_textList->setLayer(layer);
    updateLayout();
}

void ContentControls::clearContents()
{
    // takeAt hands over the layout item, which does not own its widget, so both are deleted. It
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_contentsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_contentsLayout->setContentsMargins(0, 0, 0, 0);
    // These are raw pointers to widgets just deleted. Left set, they would be followed by
    // itemCount, deleteItems and the activation methods.
    m_imageList = nullptr;
    m_textList = nullptr;
}

int ContentControls::itemCount() const
{
    if (m_imageList)
        return m_imageList->count();
    if (m_textList)
        return m_textList->count();
    return 0;
}

void ContentControls::addItemToLayer()
{
    if (!m_layer || !m_project)
        return;
    if (m_layer->type() == Project::Layer::Image) {
        LOG_INFO(contentControlsLog) << "ContentControls::addItemToLayer() [image]";
        // The star goes straight before each extension: ".png" and ".jpg" would give the filter
        // "Supported types (*.png *.jpg)".
        QStringList patterns;
        for (const QString &extension : Project::AssetManager::supportedExtensions())
            patterns << QLatin1Char('*') + extension;
        // The dialog opens in the folder of the layer's file while that folder exists, even if the
        // file itself is gone. Without a file name or a folder it opens beside the project file.
        const QFileInfo current(static_cast<Project::ImageLayer *>(m_layer.data())->fileName());
        const QString folder = current.absoluteDir().exists() && !current.filePath().isEmpty()
                                   ? current.absolutePath()
                                   : QFileInfo(m_project->filePath()).absolutePath();
        // The dialog runs its own loop, in which the layer, the project or this panel may go.
        const QStringList files = modalFileChoice(this, [&](QFileDialog &dialog) {
            dialog.setFileMode(QFileDialog::ExistingFiles);
            dialog.setNameFilter(tr("Supported types (%1)").arg(patterns.join(QLatin1Char(' '))));
            dialog.setDirectory(folder);
        });
        if (files.isEmpty())
            return;
        // Only the chosen paths are carried over from before the dialog; addImageFiles tests the
        // layer and the project anew.
        addImageFiles(files);
    } else if (m_layer->type() == Project::Layer::Text) {
        LOG_INFO(contentControlsLog) << "ContentControls::addItemToLayer() [text]";
        auto *layer = static_cast<Project::TextLayer *>(m_layer.data());
        // push takes ownership of the command and runs it at once, so the focus can move to the
        // new row right after.
        m_project->undoStack()->push(
            new Project::Commands::LayerItemAdd(layer, new Project::TextLayerItem(QStringLiteral("Text"), layer)));
        // The new text is the one shown, in the row the list selected for it: the keys typed next replace
        // its placeholder, and do not go to the button, which a space or Return would press again.
        if (m_textList)
            m_textList->focusEditorSelectingText();
    }
}

void ContentControls::addImageFiles(const QStringList &paths)
{
    // The cast gives null both for a layer that has gone and for one that holds no images.
    if (!qobject_cast<Project::ImageLayer *>(m_layer.data()) || !m_project)
        return;
    // Each item added becomes the one shown: the canvas shows the last file's picture in the end.
    PictureImport import(m_project);
    // The test is true for the last path alone: with three paths last is 2, and places 0 and 1
    // give false.
    const QList<Project::AssetItemPtr> assets =
        import.read(paths, [last = paths.size() - 1](int place) { return place == last; });
    // Refused files are reported before any item is added, and the layer is fetched again only
    // after these messages.
    for (const PictureImport::Refusal &refusal : import.refusals()) {
        showErrorModal(this, tr("Image could not be imported"),
                       tr("'%1' failed to import. %2").arg(refusal.file, refusal.reason), QString());
    }
    // The layer or the project may have gone while the pictures were read.
    auto *layer = qobject_cast<Project::ImageLayer *>(m_layer.data());
    for (const Project::AssetItemPtr &asset : assets) {
        if (!layer || !m_project)
            return;
        // One command for each asset: three pictures take three undo steps, the last one added
        // going first.
        m_project->undoStack()->push(new Project::Commands::LayerItemAdd(layer, new Project::ImageLayerItem(asset, layer)));
    }
}

void ContentControls::deleteItems()
{
    if (m_imageList)
        m_imageList->deleteSelectedItems();
    else if (m_textList)
        m_textList->deleteSelectedItems();
}

void ContentControls::activationStarted()
{
    // Only a text list has something to activate here; an image list is left as it is.
    if (m_textList)
        m_textList->activateEditor();
}

void ContentControls::activationEnded()
{
    if (m_imageList)
        m_imageList->clearFocus();
    else if (m_textList)
        m_textList->deactivateEditor();
}

void ContentControls::updateActions()
{
    // An inactive panel leaves the Delete action alone, so a change in its list cannot overwrite
    // the state set for the panel in use.
    if (!isActive())
        return;
    std::shared_ptr<ActionController> actions = ActionController::shared();
    // Switched off first, so that falling from two items to one disables it. Delete is offered
    // from two items up, which keeps the last item of a layer from being deleted through it.
    actions->setActionEnabled(ActionController::Delete, false, ActionController::Project);
    if (itemCount() > 1)
        actions->setActionEnabled(ActionController::Delete, true, ActionController::Project);
}

void ContentControls::updateLayout()
{
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    // The cast drops the fraction: a size of 13.5 gives an icon side of 13.
    const int side = int(style->size(0.75));
    m_addButton->setIconSize(QSize(side, side));
    // A shown list lines up with the bodies of the other panels; the empty frame takes no room.
    const int inset = m_imageList || m_textList ? int(style->size(0.45)) : 0;
    m_contentsLayout->setContentsMargins(inset, 0, inset, 0);
}

