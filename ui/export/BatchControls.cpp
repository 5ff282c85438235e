/*
 * Builds a collapsible panel with two tab pages, one with a row per multi-item layer and one with
 * the project's custom export items. setProject() hands the project to both lists and listens for
 * its changes: a changed batch list updates the empty-page hint, changed layers make the variation
 * rows anew. As that destroys the row the user may be operating, updateContentVariations() notes
 * the focused row through rowWithKeys() and queues giveKeysBack() to focus its successor. The tab
 * buttons go through switchMode(), which turns the page and announces the mode.
 */
#include "ui/export/BatchControls.h"

#include "project/MultiLayer.h"
#include "ui/export/ContentVariationItem.h"
#include "ui/export/ContentVariationsList.h"
#include "ui/export/CustomExportList.h"
#include "ui/export/ExportResources.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"
#include "ui/widgets/VisualTabOrder.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

BatchControls::BatchControls(QWidget *parent)
    : QWidget(parent)
{
    registerExportResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BatchControls"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 368);
    setProperty("type", QStringLiteral("tltoolwidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new PanelHeader(tr("Batch"), this);
    m_toggle = header->toggle();
    layout->addWidget(header);

    m_tabContainer = new QWidget(this);
    m_tabContainer->setObjectName(QStringLiteral("tabContainer"));
    auto *containerLayout = new QVBoxLayout(m_tabContainer);
    containerLayout->setSpacing(5);
    containerLayout->setContentsMargins(8, 8, 8, 8);
    auto *tabBar = new QWidget(m_tabContainer);
    tabBar->setObjectName(QStringLiteral("tabBar"));
    tabBar->setProperty("type", QStringLiteral("tltabber"));
    tabBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *tabBarLayout = new QHBoxLayout(tabBar);
    tabBarLayout->setSpacing(1);
    tabBarLayout->setContentsMargins(0, 0, 0, 0);
    m_tabBarGroup = new QButtonGroup(this);
    m_contentVariationsButton = new QPushButton(tr("Content variations"), tabBar);
    m_contentVariationsButton->setObjectName(QStringLiteral("contentVariationsButton"));
    m_customExportListButton = new QPushButton(tr("Custom export list"), tabBar);
    m_customExportListButton->setObjectName(QStringLiteral("customExportListButton"));
    for (QPushButton *button : {m_contentVariationsButton, m_customExportListButton}) {
        button->setCheckable(true);
        button->setProperty("type", QStringLiteral("tltabber-button"));
        m_tabBarGroup->addButton(button);
        tabBarLayout->addWidget(button);
    }
    m_contentVariationsButton->setChecked(true);
    VisualTabOrder::makeOneStop(m_tabBarGroup);
    containerLayout->addWidget(tabBar);

    m_tabWidget = new QStackedWidget(m_tabContainer);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto *variationsPage = new QWidget;
    variationsPage->setObjectName(QStringLiteral("tabContentVariations"));
    auto *variationsLayout = new QVBoxLayout(variationsPage);
    variationsLayout->setSpacing(5);
    variationsLayout->setContentsMargins(0, 5, 0, 0);
    m_contentNoLayers = new QWidget(variationsPage);
    m_contentNoLayers->setObjectName(QStringLiteral("contentNoLayers"));
    auto *noLayersLayout = new QVBoxLayout(m_contentNoLayers);
    noLayersLayout->setSpacing(0);
    noLayersLayout->setContentsMargins(0, 0, 0, 0);
    auto *labelNoLayers = new QLabel(tr("Project contains no layers with multiple items."), m_contentNoLayers);
    labelNoLayers->setObjectName(QStringLiteral("labelNoLayers"));
    labelNoLayers->setAlignment(Qt::AlignCenter);
    noLayersLayout->addWidget(labelNoLayers);
    noLayersLayout->addStretch();
    variationsLayout->addWidget(m_contentNoLayers);
    m_contentVariationOptions = new QWidget(variationsPage);
    m_contentVariationOptions->setObjectName(QStringLiteral("contentVariationOptions"));
    auto *optionsLayout = new QVBoxLayout(m_contentVariationOptions);
    optionsLayout->setSpacing(5);
    optionsLayout->setContentsMargins(0, 0, 0, 5);
    auto *labelVariations = new QLabel(tr("Variations to export"), m_contentVariationOptions);
    labelVariations->setObjectName(QStringLiteral("labelVariations"));
    labelVariations->setProperty("type", QStringLiteral("tlpropertylabel"));
    optionsLayout->addWidget(labelVariations);
    m_exportVariationsList = new ContentVariationsList(m_contentVariationOptions);
    m_exportVariationsList->setObjectName(QStringLiteral("exportVariationsList"));
    // With both scroll bars off and a fixed vertical policy below, the list is as tall as its size
    // hint says, so that hint has to cover the rows.
    m_exportVariationsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_exportVariationsList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_exportVariationsList->setSelectionMode(QAbstractItemView::NoSelection);
    m_exportVariationsList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_exportVariationsList->setFrameShape(QFrame::NoFrame);
    m_exportVariationsList->setLineWidth(0);
    optionsLayout->addWidget(m_exportVariationsList);
    optionsLayout->addStretch();
    variationsLayout->addWidget(m_contentVariationOptions);
    // The pages' order is fixed by switchMode(), which uses the value of Mode as the page index:
    // this page is 0, the custom list is 1.
    m_tabWidget->addWidget(variationsPage);

    auto *customPage = new QWidget;
    customPage->setObjectName(QStringLiteral("tabCustomExportList"));
    auto *customLayout = new QVBoxLayout(customPage);
    customLayout->setSpacing(0);
    customLayout->setContentsMargins(0, 0, 0, 0);
    m_contentNoCustomItems = new QWidget(customPage);
    m_contentNoCustomItems->setObjectName(QStringLiteral("contentNoCustomItems"));
    auto *emptyLayout = new QVBoxLayout(m_contentNoCustomItems);
    emptyLayout->setSpacing(0);
    emptyLayout->setContentsMargins(0, 5, 0, 0);
    auto *labelEmpty = new QLabel(tr("<html><head/><body><p>Add an item to be exported with "
                                     "<img src=\":/images/icon/add-export-normal.png\"/></p></body></html>"),
                                  m_contentNoCustomItems);
    labelEmpty->setObjectName(QStringLiteral("labelEmpty"));
    labelEmpty->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(labelEmpty);
    emptyLayout->addStretch();
    customLayout->addWidget(m_contentNoCustomItems);
    m_exportCustomList = new CustomExportList(customPage);
    m_exportCustomList->setObjectName(QStringLiteral("exportCustomList"));
    // Ignored drops the width hint, so the list takes the width it is given and does not widen the
    // panel.
    m_exportCustomList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    customLayout->addWidget(m_exportCustomList);
    m_tabWidget->addWidget(customPage);
    containerLayout->addWidget(m_tabWidget);
    layout->addWidget(m_tabContainer);

    m_tabWidget->setCurrentIndex(0);
    m_exportCustomList->setSpacing(0);
    connect(m_toggle, &QPushButton::toggled, this, &BatchControls::toggleContents);
    // setChecked() does not emit released, so checking a tab from code leaves the page and the
    // mode as they are.
    connect(m_contentVariationsButton, &QPushButton::released, this, [this]() { switchMode(ContentVariations); });
    connect(m_customExportListButton, &QPushButton::released, this, [this]() { switchMode(CustomList); });
}

BatchControls::~BatchControls() = default;

void BatchControls::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass does not draw a style sheet's background or border by itself;
    // drawing PE_Widget through the style does it.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void BatchControls::switchMode(Mode mode)
{
    if (m_mode == mode)
        return;
    // Stored and shown before the signal, so a listener that asks the panel finds the new mode and
    // page.
    m_mode = mode;
    m_tabWidget->setCurrentIndex(int(mode));
    emit contentExportModeChanged(mode);
}

void BatchControls::setProject(Project::Project *project)
{
    // Drops the connections from the former project to this panel; otherwise its changes would
    // still refresh the panel, and setting one project twice would connect each slot twice.
    if (m_project)
        disconnect(m_project, nullptr, this, nullptr);
    m_project = project;
    // updateContentVariations() passes this pointer on to each row it makes, so it has to change
    // along with m_project.
    m_exportVariationsList->project = project;
    m_exportCustomList->setProject(project);
    // The hint follows the project shown as well as the changes of its list.
    updateNoCustomItemsHint();
    if (!project)
        return;
    connect(project, &Project::Project::batchItemsChanged, this, &BatchControls::updateNoCustomItemsHint);
    connect(project, &Project::Project::layersChanged, this, &BatchControls::updateContentVariations);
}

void BatchControls::updateNoCustomItemsHint()
{
    m_contentNoCustomItems->setVisible(!m_project || m_project->batchItems().isEmpty());
}

void BatchControls::updateContentVariations()
{
    // On each way out of this method exactly one of the page's two widgets is shown, the hint or
    // the options.
    if (!m_project || !m_project->hasLayers()) {
        m_contentNoLayers->show();
        m_contentVariationOptions->hide();
        return;
    }
    // The rows are made anew, also when a key on one of them (its switch) changed its layer: the keys
    // go back to that layer's new row once the key is handled, not to the old row on its way out.
    const RowWithKeys keys = rowWithKeys();
    if (keys.layer) {
        // Hidden with its row, the control would pass the keys on along the window: they wait for the
        // new row instead.
        if (QWidget *focus = window()->focusWidget())
            focus->clearFocus();
        // Queued, the call runs after this method has built the new rows. The keys are captured by
        // value, as the local is gone by then.
        QMetaObject::invokeMethod(this, [this, keys] { giveKeysBack(keys); }, Qt::QueuedConnection);
    }
    m_exportVariationsList->clear();
    const QList<Project::Layer *> layers = m_project->multiItemLayers();
    if (layers.isEmpty()) {
        m_contentNoLayers->show();
        m_contentVariationOptions->hide();
        return;
    }
    for (Project::Layer *layer : layers) {
        auto *multiLayer = qobject_cast<Project::MultiLayer *>(layer);
        if (!multiLayer)
            continue;
        auto *item = new QListWidgetItem;
        auto *row = new ContentVariationItem(multiLayer, m_exportVariationsList->project, nullptr);
        item->setSizeHint(row->sizeHint());
        // The item joins the list before setItemWidget(), which needs its index there. Its size
        // comes from the row's hint set above, because the view measures the item and not the
        // widget on it.
        m_exportVariationsList->addItem(item);
        m_exportVariationsList->setItemWidget(item, row);
        // Asks the layout to read the list's size hint again, now with one more row.
        m_exportVariationsList->updateGeometry();
    }
    m_contentNoLayers->hide();
    m_contentVariationOptions->show();
}

BatchControls::RowWithKeys BatchControls::rowWithKeys() const
{
    // The window's own focus widget: a dialog a row opened may hold the keys for now.
    QWidget *focus = window()->focusWidget();
    // Climbs from the focused control to the row around it, so a control nested deeper inside a
    // row finds it too. The walk ends once it leaves the list; with no focus, or focus elsewhere,
    // the result is an empty RowWithKeys, whose null layer means there is nothing to restore.
    for (QWidget *widget = focus; widget && m_exportVariationsList->isAncestorOf(widget); widget = widget->parentWidget()) {
        if (auto *row = qobject_cast<ContentVariationItem *>(widget))
            return {row->layer(), focus == row->selectButton()};
    }
    return {};
}

void BatchControls::giveKeysBack(const RowWithKeys &place)
{
    // Keys taken elsewhere meanwhile (a click, a Tab before the rows were made anew) stay there.
    QWidget *focus = window()->focusWidget();
    // A null focus, as left by clearFocus(), passes this test, and so does focus inside the list.
    if (focus && !m_exportVariationsList->isAncestorOf(focus))
        return;
    // The layer is compared by identity and not accessed, and a null one ends the loop at once. If
    // the layer has no row any more, nothing is focused.
    for (int i = 0; place.layer && i < m_exportVariationsList->count(); ++i) {
        auto *row = qobject_cast<ContentVariationItem *>(m_exportVariationsList->itemWidget(m_exportVariationsList->item(i)));
        if (!row || row->layer() != place.layer)
            continue;
        // isVisibleTo(row) asks whether the button is hidden within its row, whatever the page's
        // own visibility. For example, focus was on the select button and the new row hides it
        // while allButton is checked: the first test fails, singleButton is unchecked, and
        // allButton takes the focus.
        QWidget *control = place.onSelectLink && row->selectButton()->isVisibleTo(row) ? row->selectButton()
                           : row->singleButton()->isChecked()                         ? row->singleButton()
                                                                                      : row->allButton();
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void BatchControls::toggleContents(bool newState)
{
    // The header with the toggle lies outside this container, so it stays visible to open the
    // panel again.
    m_tabContainer->setVisible(newState);
}
