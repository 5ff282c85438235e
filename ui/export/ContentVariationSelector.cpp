/*
 * Lists a layer's items in a searchable view and writes the chosen one to the layer's export
 * index. Items are copied into a standard model, a proxy filters it, and the view shows the proxy,
 * so indexes from the view are mapped back before use. Each selection is pushed to the project's
 * undo stack at once; OK and closing the dialog merely end it, and undo is the way back.
 */
#include "ui/export/ContentVariationSelector.h"

#include "project/ImageLayerItem.h"
#include "project/MultiLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerPropertyChange.h"
#include "ui/export/ContentVariationSelectorImageDelegate.h"
#include "ui/panels/ItemThumbnail.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/DialogFrame.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QVBoxLayout>

ContentVariationSelector::ContentVariationSelector(Project::MultiLayer *layer, Project::Project *project, QWidget *parent)
    : QDialog(parent)
    , m_project(project)
    , m_layer(layer)
    , m_model(new QStandardItemModel(this))
    , m_proxyModel(new QSortFilterProxyModel(this))
{
    m_proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    const bool imageLayer = layer && layer->type() == Project::Layer::Image;
    const bool textLayer = layer && layer->type() == Project::Layer::Text;
    // One row is added for each item, in layer order, even if an item fits neither cast. That
    // keeps the source row equal to the item's index, which selectItemAtIndex relies on. Layers
    // that are neither image nor text get an empty list.
    for (int i = 0; layer && (imageLayer || textLayer) && i < layer->itemCount(); ++i) {
        auto *row = new QStandardItem;
        if (auto *image = dynamic_cast<Project::ImageLayerItem *>(layer->item(i))) {
            // Image rows carry the thumbnail's cache key in place of text, and the file name as
            // tooltip.
            row->setData(ItemThumbnail::cacheKey(project, layer, image), Qt::UserRole);
            row->setData(image->fileName(), Qt::ToolTipRole);
        } else if (auto *text = dynamic_cast<Project::TextLayerItem *>(layer->item(i))) {
            row->setText(text->text());
        }
        m_model->appendRow(row);
    }

    setObjectName(QStringLiteral("ContentVariationSelector"));
    resize(358, 332);
    auto *contents = new QVBoxLayout;
    m_frame = new DialogFrame(this, tr("%1 variation").arg(layer ? layer->name() : QString()), contents);
    m_frame->header->layout()->setContentsMargins(10, 5, 5, 5);
    contents->setContentsMargins(8, 10, 10, 10);
    auto *searchBox = new QWidget(m_frame->contents);
    searchBox->setObjectName(QStringLiteral("widget"));
    auto *searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setSpacing(0);
    searchLayout->setContentsMargins(2, 0, 0, 0);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("contentVariationSearch"));
    m_search->setPlaceholderText(tr("Search"));
    searchLayout->addWidget(m_search);
    contents->addWidget(searchBox);
    m_view = new QListView(m_frame->contents);
    m_view->setObjectName(QStringLiteral("contentVariationSelector"));
    m_view->setMinimumSize(340, 200);
    m_view->setMaximumSize(340, 500);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFrameShadow(QFrame::Plain);
    m_view->setLineWidth(0);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setUniformItemSizes(true);
    m_view->setWordWrap(true);
    contents->addWidget(m_view);
    m_okButton = m_frame->addFooterButton(QStringLiteral("okButton"), tr("OK"));
    m_okButton->setDefault(true);

    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    if (textLayer) {
        m_view->setSpacing(4);
    } else if (imageLayer) {
        // Cells of 64 pixels in a view 340 wide give up to five pictures a row.
        m_view->setGridSize(QSize(64, 64));
        m_view->setItemDelegate(new ContentVariationSelectorImageDelegate(m_view));
        m_view->setViewMode(QListView::IconMode);
        m_view->setWrapping(true);
    }
    m_proxyModel->setSourceModel(m_model);
    m_view->setModel(m_proxyModel);
    if (layer) {
        // An export index outside the list maps to an invalid index, and then nothing starts
        // selected.
        const QModelIndex chosen = m_proxyModel->mapFromSource(m_model->index(layer->exportIndex(), 0));
        // The chosen item is also the current one, where the arrow keys go on from.
        if (chosen.isValid())
            m_view->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
    }

    connect(m_search, &QLineEdit::textChanged, this, &ContentVariationSelector::searchItems);
    // Connected after the starting selection was made, so opening the dialog pushes no command.
    // The argument holds newly selected rows alone and is empty when a selection is merely
    // cleared.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                if (!selected.indexes().isEmpty())
                    selectItemAtIndex(selected.indexes().first());
            });
    // A row that is already selected causes no selectionChanged, so the double click passes its
    // index on itself before closing.
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        selectItemAtIndex(index);
        close();
    });
    connect(m_okButton, &QPushButton::released, this, &QDialog::close);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &ContentVariationSelector::updateLayout);
}

ContentVariationSelector::~ContentVariationSelector()
{
    // Both models are children of the dialog, so they outlast the frame and go with the base
    // class.
    delete m_frame;
}

void ContentVariationSelector::searchItems(const QString &text)
{
    // Making the first match current also selects it, which leads through selectionChanged to
    // selectItemAtIndex: typing a search changes the choice as well as the list.
    m_proxyModel->setFilterFixedString(text);
    if (m_proxyModel->rowCount() > 0)
        m_view->setCurrentIndex(m_proxyModel->index(0, 0));
}

void ContentVariationSelector::selectItemAtIndex(const QModelIndex &index)
{
    if (!m_layer || !m_project)
        return;
    // Rows in the filtered view are not item indexes. If a search leaves items 1 and 4, picking
    // the second line is proxy row 1 and source row 4, and 4 is what gets stored.
    const QModelIndex source = index.model() == m_proxyModel ? m_proxyModel->mapToSource(index) : index;
    if (!source.isValid())
        return;
    // The export mode is not touched here; the row that opens this dialog sets it.
    m_project->undoStack()->push(
        new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("exportIndex"), source.row(), false));
}

void ContentVariationSelector::updateLayout()
{
    m_frame->updateLayout();
}
