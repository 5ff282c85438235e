/*
 * Shows one layer's export choice as a row and turns presses on it into undo commands on the
 * project's stack. The layer holds the state: the row reads mode and item from it when built and
 * writes back through LayerPropertyChange. A pushed command can rebuild the rows, so the row's own
 * widgets are brought up to date before a push and left alone after it. The preview is drawn at
 * once with what is at hand and drawn again when BackgroundThumbnails reports its key.
 */
#include "ui/export/ContentVariationItem.h"

#include "project/ImageLayerItem.h"
#include "project/MultiLayer.h"
#include "project/commands/LayerPropertyChange.h"
#include "ui/export/ContentVariationPreview.h"
#include "ui/export/ContentVariationSelector.h"
#include "ui/panels/ItemThumbnail.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/VisualTabOrder.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUndoStack>

ContentVariationItem::ContentVariationItem(Project::MultiLayer *layer, Project::Project *project, QWidget *parent)
    : QWidget(parent)
    , m_layer(layer)
    , m_project(project)
{
    setObjectName(QStringLiteral("ContentVariationItem"));
    setWindowTitle(QStringLiteral("Form"));
    resize(488, 30);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(30);
    setMaximumHeight(30);
    setBaseSize(0, 30);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 0, 0, 0);
    m_labelName = new QLabel(tr("Layer name"), this);
    m_labelName->setObjectName(QStringLiteral("labelName"));
    m_labelName->setMinimumWidth(100);
    layout->addWidget(m_labelName);

    auto *tabber = new QWidget(this);
    tabber->setObjectName(QStringLiteral("widget"));
    tabber->setProperty("type", QStringLiteral("tltabber"));
    tabber->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *tabberLayout = new QHBoxLayout(tabber);
    tabberLayout->setSpacing(0);
    tabberLayout->setContentsMargins(0, 0, 0, 0);
    m_toggleAll = new QPushButton(tr("All"), tabber);
    m_toggleAll->setObjectName(QStringLiteral("toggleAll"));
    m_toggleSingle = new QPushButton(tr("Single"), tabber);
    m_toggleSingle->setObjectName(QStringLiteral("toggleSingle"));
    m_countToggle = new QButtonGroup(this);
    for (QPushButton *button : {m_toggleAll, m_toggleSingle}) {
        button->setCheckable(true);
        button->setProperty("type", QStringLiteral("tltabber-button"));
        m_countToggle->addButton(button);
        tabberLayout->addWidget(button);
    }
    // The group is exclusive, so checking Single further down unchecks this one. A row without a
    // layer stays on All.
    m_toggleAll->setChecked(true);
    VisualTabOrder::makeOneStop(m_countToggle);
    layout->addWidget(tabber);
    layout->addStretch();

    m_singleVariationOptions = new QWidget(this);
    m_singleVariationOptions->setObjectName(QStringLiteral("singleVariationOptions"));
    auto *singleLayout = new QHBoxLayout(m_singleVariationOptions);
    singleLayout->setSpacing(0);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    m_labelPreview = new QLabel(m_singleVariationOptions);
    m_labelPreview->setObjectName(QStringLiteral("labelPreview"));
    m_labelPreview->setFixedSize(40, 30);
    m_labelPreview->setStyleSheet(QStringLiteral("background-color: black"));
    m_labelPreview->setLineWidth(0);
    singleLayout->addWidget(m_labelPreview);
    singleLayout->addSpacing(5);
    m_buttonSelectVariation = new QPushButton(tr("Change selected"), m_singleVariationOptions);
    m_buttonSelectVariation->setObjectName(QStringLiteral("buttonSelectVariation"));
    m_buttonSelectVariation->setProperty("type", QStringLiteral("tllinkbutton"));
    singleLayout->addWidget(m_buttonSelectVariation);
    layout->addWidget(m_singleVariationOptions);

    m_labelVariationCount = new QLabel(tr("n variations"), this);
    m_labelVariationCount->setObjectName(QStringLiteral("labelVariationCount"));
    m_labelVariationCount->setStyleSheet(QStringLiteral("margin-right: 5px"));
    layout->addWidget(m_labelVariationCount);

    // The layer's stored mode is shown with setChecked, which does not emit pressed, so building a
    // row pushes no command. In All mode the preview is left undrawn until Single is pressed.
    if (m_layer) {
        m_labelName->setText(m_layer->name());
        m_labelVariationCount->setText(tr("%1 variations").arg(m_layer->itemCount()));
        if (m_layer->exportMode() == Project::MultiLayer::All) {
            m_toggleAll->setChecked(true);
            m_singleVariationOptions->hide();
        } else {
            m_toggleSingle->setChecked(true);
            m_labelVariationCount->hide();
            updateSingleItemPreview();
        }
    }
    // The signal serves all users of the thumbnails, so the key picks out this row's picture. The
    // item is looked up again by its id, because its index may have changed or the item may have
    // gone while the file was read.
    connect(BackgroundThumbnails::instance(), &BackgroundThumbnails::ready, this, [this](const QString &key) {
        if (key == m_previewKey && m_layer)
            showSingleItemPreview(m_layer->item(m_layer->indexOfItemId(m_previewItemId)));
    });
    // Pressed comes before the click changes which button is checked, so the handlers go by the
    // layer's export mode and not by isChecked().
    connect(m_toggleAll, &QPushButton::pressed, this, &ContentVariationItem::toggleAllVariations);
    connect(m_toggleSingle, &QPushButton::pressed, this, &ContentVariationItem::toggleSingleVariation);
    connect(m_buttonSelectVariation, &QPushButton::released, this, &ContentVariationItem::showSelector);
}

ContentVariationItem::~ContentVariationItem() = default;

Project::MultiLayer *ContentVariationItem::layer() const
{
    return m_layer;
}

QSize ContentVariationItem::sizeHint() const
{
    // The row's maximum height of 30 still caps this hint inside a layout; the 31 reaches code
    // that asks for the hint directly.
    return QSize(QWidget::sizeHint().width(), 31);
}

// Does nothing once the layer or project is gone. The stack owns the command and runs it inside
// push, which may rebuild the rows, so callers make this their last step.
void ContentVariationItem::pushExportMode(int mode)
{
    if (!m_layer || !m_project)
        return;
    m_project->undoStack()->push(new Project::Commands::LayerPropertyChange(
        m_layer, QStringLiteral("exportMode"), QVariant::fromValue(Project::MultiLayer::ExportMode(mode)), false));
}

void ContentVariationItem::toggleAllVariations()
{
    // The export index is left as it is; a later press on Single replaces it with the canvas item
    // if the two differ.
    m_labelVariationCount->show();
    m_singleVariationOptions->hide();
    pushExportMode(Project::MultiLayer::All);
}

void ContentVariationItem::toggleSingleVariation()
{
    m_labelVariationCount->hide();
    // Single starts from the item the canvas shows; pressed again, it keeps the item chosen since.
    const bool starting = m_layer && m_layer->exportMode() != Project::MultiLayer::Single;
    // With mode All, export index 0 and the canvas on item 2, a press previews item 2 and sets
    // index 2, then Single. If the index is already 2, the mode alone is pushed. If the mode is
    // already Single with index 1, item 1 stays chosen.
    const int shown = m_layer ? m_layer->currentIndex() : 0;
    // The layer's export index is still the old one here, so the starting preview is drawn from
    // the canvas item directly.
    if (starting)
        showSingleItemPreview(m_layer->item(shown));
    else
        updateSingleItemPreview();
    m_singleVariationOptions->show();
    if (!starting || m_layer->exportIndex() == shown || !m_project) {
        pushExportMode(Project::MultiLayer::Single);
        return;
    }
    // Each command rebuilds the rows, this one among them: only locals are used once pushing starts.
    const QPointer<Project::MultiLayer> layer = m_layer;
    QUndoStack *stack = m_project->undoStack();
    // The macro makes both changes one undo step. Index goes before mode, so rows rebuilt after
    // the mode change already find the right export item.
    stack->beginMacro(tr("Export single item: %1").arg(layer->name()));
    stack->push(new Project::Commands::LayerPropertyChange(layer, QStringLiteral("exportIndex"), shown, true));
    if (layer)
        stack->push(new Project::Commands::LayerPropertyChange(
            layer, QStringLiteral("exportMode"), QVariant::fromValue(Project::MultiLayer::Single), true));
    // Reached even if the layer vanished after the first push: an open macro would leave the stack
    // unable to undo.
    stack->endMacro();
}

void ContentVariationItem::showSelector()
{
    if (!m_layer || !m_project)
        return;
    // Not parented to the row: a choice made in the dialog rebuilds the rows.
    auto *selector = new ContentVariationSelector(m_layer, m_project, window());
    TransientWindow::makeWindowModal(selector);
    // Blocks until the dialog closes, by which time this row may have been replaced; after it,
    // only the local pointer is used.
    selector->exec();
    delete selector;
}

void ContentVariationItem::updateSingleItemPreview()
{
    if (m_layer)
        showSingleItemPreview(m_layer->exportItem());
}

void ContentVariationItem::showSingleItemPreview(Project::LayerItem *layerItem)
{
    if (!m_layer || !m_project)
        return;
    // Layers of other types have no picture to show, so their rows keep just the link for choosing
    // an item.
    if (m_layer->type() != Project::Layer::Image) {
        m_labelPreview->hide();
        return;
    }
    const int w = m_labelPreview->width();
    const int h = m_labelPreview->height();
    // Composed in device pixels, so the preview is as sharp as the screen that shows it.
    const qreal ratio = m_labelPreview->devicePixelRatioF();
    // On a screen of ratio 2 the 40 by 30 label gets an 80 by 60 pixmap, while the painter goes on
    // working in 40 by 30 coordinates.
    QPixmap composed(QSize(w, h) * ratio);
    composed.setDevicePixelRatio(ratio);
    QPainter painter(&composed);
    painter.setRenderHint(QPainter::Antialiasing);
    ContentVariationPreview::paintCheckerboard(painter, QRect(0, 0, w, h));
    auto *item = dynamic_cast<Project::ImageLayerItem *>(layerItem);
    // Nothing of a picture whose file is gone or cannot be read, whatever was kept of it before; nothing
    // of one not read yet.
    m_previewKey.clear();
    // The key was emptied first, so a late thumbnail of the item shown before no longer matches
    // and cannot overwrite this preview. The id is kept for the lookup made when the new one is
    // ready.
    m_previewItemId = item ? item->id() : QUuid();
    if (ItemThumbnail::readable(item)) {
        m_previewKey = ItemThumbnail::cacheKey(m_project, m_layer, item);
        const QPixmap thumbnail = BackgroundThumbnails::instance()->thumbnail(
            m_previewKey, QSize(w, h), ratio, BackgroundThumbnails::Fitting::OneSideMatches, ItemThumbnail::reader(item));
        // Null means the picture is not there yet: the checkerboard is shown for now, and the
        // ready signal brings control back here with the same key.
        if (!thumbnail.isNull()) {
            // Back to label coordinates for centring. A thumbnail 106 by 60 at ratio 2 counts as
            // 53 by 30, giving x = int(-6.5) = -6 and y = 0, so a wide picture starts left of the
            // label's edge.
            const QSizeF shown = QSizeF(thumbnail.size()) / ratio;
            painter.drawPixmap(int((w - shown.width()) * 0.5), int((h - shown.height()) * 0.5), thumbnail);
        }
    }
    // Painting has to end before the label is given the pixmap.
    painter.end();
    m_labelPreview->setPixmap(composed);
    m_labelPreview->show();
}
