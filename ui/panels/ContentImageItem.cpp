/*
 * Shows one image item of a layer as a row with a small preview, a shortened file name and a menu
 * to relink, reveal or colour manage the picture. The preview is drawn at once with whatever
 * thumbnail is kept; when one is still being read, the ready signal for the row's current key
 * makes it draw again. The file name is copied once in the constructor, and the label and the
 * choice of menu actions rest on that copy, while the online state and the picture's size are
 * asked of the item at each update.
 */
#include "ui/panels/ContentImageItem.h"

#include "app/Log.h"
#include "app/Utilities.h"
#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/Project.h"
#include "ui/panels/ItemThumbnail.h"
#include "ui/panels/PanelResources.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ModalFileChoice.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QUndoStack>

namespace {

const char *const contentImageItemLog = "ui_content-controls";
constexpr int previewSide = 26;

// Null without an item, without an asset, or for an asset of another class. The raw pointer does
// not keep the asset alive, so callers fetch it afresh instead of storing it.
Project::AssetItemImage *imageAsset(Project::ImageLayerItem *item)
{
    return item ? dynamic_cast<Project::AssetItemImage *>(item->asset().get()) : nullptr;
}

} // namespace

ContentImageItem::ContentImageItem(Project::ImageLayerItem *item, Project::ImageLayer *layer, Project::Project *project,
                                   QWidget *parent)
    : ContentListItem(item, layer, project, parent), m_item(item)
{
    registerPanelResources();
    // Set before updatePreviewAndLabel and buildMenu, which both read it.
    m_fileName = item ? item->fileName() : QString();
    buildForm();
    // The row filters its own events, which is how eventFilter sees it gain the focus.
    installEventFilter(this);
    updatePreviewAndLabel();
    // The signal is the layer's, so the row redraws without asking whether its own item is the one
    // that changed.
    if (layer)
        connect(layer, &Project::ImageLayer::fileChanged, this, &ContentImageItem::updatePreviewAndLabel);
    connect(BackgroundThumbnails::instance(), &BackgroundThumbnails::ready, this, [this](const QString &key) {
        // ready also comes for keys of other rows and for earlier states of this picture; those
        // are passed over. For a picture found unreadable, the redraw gets a null thumbnail and
        // starts no new read, so it does not go round in a loop.
        if (key == m_previewKey)
            updatePreviewAndLabel();
    });
    buildMenu();
}

void ContentImageItem::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ContentImageItem"));
    setWindowTitle(QStringLiteral("Form"));
    resize(250, 28);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumSize(0, 28);
    // 16777215 is Qt's value for no maximum, so the width stays free and only the height is fixed.
    setMaximumSize(16777215, 28);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 5, 0);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFixedSize(previewSide, previewSide);
    m_preview->setStyleSheet(QStringLiteral("margin-left:1px"));
    m_preview->setScaledContents(true);
    layout->addWidget(m_preview);
    m_fileNameLabel = new QLabel(tr("Image filename"), this);
    m_fileNameLabel->setObjectName(QStringLiteral("filename"));
    m_fileNameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_fileNameLabel);
    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    layout->addWidget(makeMenuToggle(QSize(16, 26)));
}

void ContentImageItem::buildMenu()
{
    m_menu = new QMenu(this);
    // A row without a file name gets no relink, reveal or colour action, which is why updateMenu
    // tests the pointers.
    const bool hasFile = !m_fileName.isEmpty();
    if (hasFile) {
        m_relinkAction = m_menu->addAction(tr("Relink"), this, &ContentImageItem::relinkItem);
    }
    addRemoveAction();
    if (hasFile) {
        m_revealAction = m_menu->addAction(tr("Show in File Manager"), this, &ContentImageItem::revealItem);
        Project::AssetItemImage *asset = imageAsset(m_item);
        // Colour management can be switched only for an image asset that is not raw and carries an
        // ICC profile. Otherwise the action is still listed, but disabled and reading "Enable
        // color management".
        const bool switchable = asset && !asset->isRaw() && asset->iccProfile();
        const bool managed = switchable && asset->isColorManaged();
        m_colorAction = m_menu->addAction(managed ? tr("Disable color management") : tr("Enable color management"),
                                          this, &ContentImageItem::toggleColorManagement);
        m_colorAction->setEnabled(switchable);
    }
    connect(m_menuToggle, &QPushButton::pressed, this, [this] {
        m_menu->adjustSize();
        // The bottom of a QRect is its last row inside: a button 26 high at y 1 has its bottom at
        // 26, and the added 1 puts the menu at 27, just below it.
        openMenu(m_menuToggle->geometry().bottomLeft() + QPoint(-60, 1));
    });
}

bool ContentImageItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::FocusIn)
        emit focused();
    // The event is passed on after the signal, so noticing the focus does not use it up.
    return WidgetListItem::eventFilter(watched, event);
}

bool ContentImageItem::isOnline() const
{
    return m_item && m_item->asset() && m_item->asset()->isOnline();
}

// The online state can change while the row lives, so it is applied here and not fixed in
// buildMenu.
void ContentImageItem::updateMenu()
{
    if (m_relinkAction)
        m_relinkAction->setVisible(!isOnline());
    if (m_revealAction)
        m_revealAction->setEnabled(isOnline());
}

void ContentImageItem::relinkItem()
{
    if (!m_project || !m_item)
        return;
    LOG_INFO(contentImageItemLog) << "ContentImageItem::relinkItem()";
    const QString fileName = m_item->fileName();
    const QFileInfo info(fileName);
    // The dialog runs its own loop, in which this row, its item's layer or the project may go.
    const QStringList files = modalFileChoice(this, [&](QFileDialog &dialog) {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setWindowTitle(tr("Select a file to relink \"%1\"").arg(fileName));
        // Everything after the first dot of the name counts as the suffix: "sky.jpg" gives the
        // filter "Matching files (*jpg)".
        dialog.setNameFilter(tr("Matching files (*%1)").arg(info.completeSuffix()));
        dialog.setDirectory(info.absolutePath());
    });
    // Tested before m_item is touched again, since the project and the layer may have gone while
    // the dialog was open.
    if (files.isEmpty() || !m_project || !m_layer)
        return;
    const QString path = files.first();
    // The manager is held weakly by the project's accessor; the locked pointer keeps it alive
    // through the relinking.
    std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
    if (!assets || !m_item->asset())
        return;
    try {
        assets->relinkAsset(m_item->asset()->id(), path, true, true);
    } catch (const Project::AssetException &exception) {
        showErrorModal(this, tr("Image could not be imported"),
                       tr("'%1' failed to import. %2").arg(path, exception.message()), QString());
    }
}

void ContentImageItem::revealItem()
{
    if (!m_item)
        return;
    LOG_INFO(contentImageItemLog) << "ContentImageItem::revealItem()";
    App::showInFileBrowser(QFileInfo(m_item->fileName()).absoluteFilePath());
}

void ContentImageItem::toggleColorManagement()
{
    Project::AssetItemImage *asset = imageAsset(m_item);
    if (!asset)
        return;
    const bool wasManaged = asset->isColorManaged();
    asset->setColorManaged(!wasManaged);
    // The text names what the next click does: once management has been turned off, it reads
    // "Enable color management".
    m_colorAction->setText(wasManaged ? tr("Enable color management") : tr("Disable color management"));
}

void ContentImageItem::updatePreviewAndLabel()
{
    const bool online = isOnline();
    setProperty("valid", online);
    // Qt does not apply style rules that depend on a property again when the property changes;
    // taking the style off and putting it back makes it do so.
    style()->unpolish(this);
    style()->polish(this);

    const int w = m_preview->width();
    const int h = m_preview->height();
    // Composed in device pixels, so the icon drawn into it stays sharp on a high-density screen.
    const qreal ratio = m_preview->devicePixelRatioF();
    // At ratio 1.5 the 26 by 26 label gets a canvas of 39 by 39, while the painter goes on
    // counting in logical pixels.
    QPixmap canvas(QSize(w, h) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawTiledPixmap(QRect(0, 0, w, h), QPixmap(QStringLiteral(":/preview-checkerboard-tile.png")), QPoint(0, 0));
    // A picture whose file is gone or cannot be read shows the mark of a missing one, as its layer's row does.
    QPixmap picture;
    const bool readable = ItemThumbnail::readable(m_item);
    // Kept for the ready handler. It is emptied for an unreadable picture, so that a read
    // finishing late for an earlier state no longer matches.
    m_previewKey = readable ? ItemThumbnail::cacheKey(m_project, m_layer, m_item) : QString();
    if (readable) {
        // At ratio 1, a thumbnail read as 60 by 40 comes back scaled to 26 by 17, with one side
        // matching the label.
        picture = BackgroundThumbnails::instance()->thumbnail(m_previewKey, QSize(w, h), ratio,
                                                              BackgroundThumbnails::Fitting::OneSideMatches,
                                                              ItemThumbnail::reader(m_item));
    }
    // A null picture with readable true means that no thumbnail is kept, so the flag has to be
    // passed along with it.
    ItemThumbnail::drawItem(painter, QRect(0, 0, w, h), picture, readable, ratio);
    painter.end();
    m_preview->setPixmap(canvas);

    elideFileName();
    const int width = m_item ? m_item->width() : 0;
    const int height = m_item ? m_item->height() : 0;
    // Multiplied as floats, since the product of two large int sides could overflow. 6000 by 4000
    // gives 24.00 MP, and a row without an item gives 0.00.
    const float megapixels = float(width) * float(height) / 1000000.0f;
    m_fileNameLabel->setToolTip(QStringLiteral("%1\n%2 x %3\n%4 MP")
                                    .arg(m_fileName)
                                    .arg(width)
                                    .arg(height)
                                    .arg(double(megapixels), 0, 'f', 2));
}

void ContentImageItem::elideFileName()
{
    if (m_fileName.isEmpty()) {
        m_fileNameLabel->setText(tr("(Untitled image)"));
        return;
    }
    // Cut on the left, so the end of the name with its extension stays visible. The full
    // m_fileName is the source each time, so a wider row brings the hidden part back.
    m_fileNameLabel->setText(
        m_fileNameLabel->fontMetrics().elidedText(m_fileName, Qt::ElideLeft, m_fileNameLabel->width()));
}

void ContentImageItem::resizeEvent(QResizeEvent *event)
{
    WidgetListItem::resizeEvent(event);
    elideFileName();
}
