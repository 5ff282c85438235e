/*
 * Shows the known projects as a grid of cards under a row of tools, and turns clicks and menu
 * choices into signals or into changes of the project cache. Entries flow from the cache through
 * populateModel into m_model, then through m_proxy, which filters and sorts them, to the list view
 * and its delegate. The card handlers take proxy indexes, and the cache key finds a card again
 * after a rebuild. m_modelIsCurrent and m_cards decide whether a rebuild can be skipped, so code
 * that edits m_model directly must clear the flag.
 */
#include "ui/shell/ProjectList.h"

#include "app/Application.h"
#include "app/ProjectCache.h"
#include "app/Settings.h"
#include "app/Utilities.h"
#include "ui/shell/ProjectItem.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/MenuHeading.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/SearchInput.h"
#include "ui/widgets/TransientWindow.h"

#include <QActionGroup>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Looks the text up in the translation context "ProjectList", which the proxy's sortOptionText
// uses as well, so translations for both belong in that one context.
QString projectListText(const char *text)
{
    return QCoreApplication::translate("ProjectList", text);
}

} // namespace

// The order of the steps matters: the form comes first, then the menus, then the models and the
// view, then the starting filter and sort order, and the first fill last. Each step uses pointers
// that an earlier one has set, without checking them.
ProjectList::ProjectList(QWidget *parent)
    : QWidget(parent)
{
    // Under any other application class the cast gives null and m_projectCache stays null. The
    // page then works as an empty list, which is why later uses of the cache are guarded.
    if (auto *application = qobject_cast<App::Application *>(QCoreApplication::instance()))
        m_projectCache = application->projectCache();
    if (m_projectCache)
        connect(m_projectCache, &App::ProjectCache::cacheUpdated, this, &ProjectList::populateModel);

    buildForm();
    m_searchInput->setPlaceholderText(projectListText("Search projects"));
    connect(m_openProjectButton, &QPushButton::released, this, &ProjectList::openProjectDialog);

    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in this widget's coordinates. indexAt needs it in the viewport's, while
    // showItemMenu maps it to the screen from this widget and so gets it unchanged. A click beside
    // the cards gives an invalid index, which showItemMenu ignores.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        showItemMenu(m_listView->indexAt(m_listView->viewport()->mapFrom(this, pos)), pos);
    });

    // The label is in no layout. It is created after the container, so it lies above it, and its
    // geometry has to be copied from the container here and again on each resize.
    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setText(projectListText(
        "You don't have any projects yet. Why not <a href='not-actually-a-link'>create something new</a>?"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setGeometry(m_container->geometry());
    connect(m_emptyLabel, &QLabel::linkActivated, this, &ProjectList::newProject);

    rebuildTemplatesMenu();

    m_sortMenu = new QMenu(this);
    m_sortMenu->setProperty("qaid", QStringLiteral("home-page__project-list__sort-menu"));
    // The entry of the order the cards are in carries the mark.
    auto *sortChoices = new QActionGroup(m_sortMenu);
    sortChoices->setExclusive(true);
    // The loop relies on the enum's values being consecutive from LastOpened to
    // ReverseAlphabetical. The number stored in each entry is what setSortOrder compares to place
    // the mark.
    for (int option = ProjectListProxyModel::LastOpened; option <= ProjectListProxyModel::ReverseAlphabetical; ++option) {
        QAction *entry = m_sortMenu->addAction(ProjectListProxyModel::sortOptionText(option));
        entry->setCheckable(true);
        entry->setData(option);
        sortChoices->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, option] { setSortOrder(ProjectListProxyModel::SortOption(option)); });
    }
    m_sortButton->setMenu(m_sortMenu);
    m_sortButton->showCaret();

    // Must exist before the setSortOrder call below, which hands it the order to save.
    m_settingsWriter = new QThreadPool(this);
    m_model = new QStandardItemModel(this);
    m_proxy = new ProjectListProxyModel(this);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setFrameShadow(QFrame::Plain);
    m_listView->setLineWidth(0);
    m_listView->setContentsMargins(0, 0, 0, 0);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setDragDropMode(QAbstractItemView::DragDrop);
    m_listView->setDragEnabled(false);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setViewMode(QListView::IconMode);
    m_listView->setWrapping(true);
    // Tells the view that the cards are all one size, so the delegate must not give different size
    // hints for different rows.
    m_listView->setUniformItemSizes(true);
    m_listView->setWordWrap(true);
    m_listView->setSpacing(0);
    // Gives the grid a first size from the container's width as it is now; resizeEvent works it
    // out again once the page gets its real size.
    updateGridSize();
    auto *application = qobject_cast<App::Application *>(QCoreApplication::instance());
    m_delegate = new ProjectItem(application ? application->imageCache() : nullptr, this);
    connect(m_delegate, &ProjectItem::menuRequested, this, &ProjectList::showItemMenu);
    m_listView->setItemDelegate(m_delegate);
    m_proxy->setSourceModel(m_model);
    m_listView->setModel(m_proxy);

    // The proxy starts out letting hidden projects through, so this call is what keeps them off
    // the page until the box is ticked. It needs the view to have its model already, as it also
    // picks the current row.
    setShowHiddenProjects(false);
    // A stored value that is no number, or a number without a text such as 9, falls back to
    // LastOpened. The setSortOrder call then saves the order chosen, so an unusable value is also
    // replaced in the settings.
    bool readable = false;
    int option = App::Settings::instance().value(QStringLiteral("home/sortOrder"), 0).toInt(&readable);
    if (!readable || ProjectListProxyModel::sortOptionText(option).isEmpty())
        option = ProjectListProxyModel::LastOpened;
    setSortOrder(ProjectListProxyModel::SortOption(option));

    // The order in which Tab goes through the tools. The list must not be empty by the time the
    // page can take the focus, because focusInEvent takes its first element unchecked.
    m_focusChain = {m_newProjectButton, m_openProjectButton, m_searchInput, m_sortButton, m_showHiddenCheckbox};
    connect(m_searchInput, &SearchInput::textChanged, this, &ProjectList::setSearch);
    connect(m_showHiddenCheckbox, &QCheckBox::toggled, this, &ProjectList::setShowHiddenProjects);
    connect(m_listView, &QListView::clicked, this, &ProjectList::itemClicked);
    connect(m_listView, &QListView::doubleClicked, this, &ProjectList::openProjectAtIndex);

    // The first fill is made directly and does not wait for the cache to announce a change. It
    // comes before the cache drops deleted projects, so the cards known so far are already in the
    // model by then.
    populateModel();
    if (m_projectCache)
        m_projectCache->removeDeletedProjects();
}

ProjectList::~ProjectList() = default;

// Builds the widget tree by hand: a row of tools on top and, below it, the container with the list
// view. It only creates and places widgets; menus, models and connections are added by the
// constructor.
void ProjectList::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProjectList"));
    resize(1269, 721);
    setWindowTitle(projectListText("Form"));
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("homeProjectTools"));
    // The Maximum height policy keeps the row from growing beyond its size hint, so extra height
    // goes to the container with the cards.
    tools->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *toolsLayout = new QHBoxLayout(tools);
    toolsLayout->setSpacing(10);
    toolsLayout->setContentsMargins(10, 10, 13, 5);

    m_newProjectButton = new MenuButton(tools);
    m_newProjectButton->setObjectName(QStringLiteral("newProjectButton"));
    m_newProjectButton->setText(projectListText("NEW"));
    m_newProjectButton->setProperty("qaid", QStringLiteral("home-page__project-list__new-project"));
    m_newProjectButton->setAutoDefault(true);
    toolsLayout->addWidget(m_newProjectButton);
    m_openProjectButton = new QPushButton(projectListText("OPEN"), tools);
    m_openProjectButton->setObjectName(QStringLiteral("openProjectButton"));
    m_openProjectButton->setProperty("qaid", QStringLiteral("home-page__project-list__open"));
    m_openProjectButton->setAutoDefault(true);
    toolsLayout->addWidget(m_openProjectButton);
    m_searchInput = new SearchInput(tools);
    m_searchInput->setObjectName(QStringLiteral("searchProjectsInput"));
    m_searchInput->setProperty("qaid", QStringLiteral("home-page__project-list__search-bar"));
    m_searchInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_searchInput->setFocusPolicy(Qt::StrongFocus);
    toolsLayout->addWidget(m_searchInput);
    m_sortButton = new MenuButton(tools);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    // A first text only; setSortOrder replaces it with the order in use before the constructor
    // ends.
    m_sortButton->setText(projectListText("SORT: Opened recently"));
    m_sortButton->setProperty("qaid", QStringLiteral("home-page__project-list__sort"));
    m_sortButton->setAutoDefault(true);
    toolsLayout->addWidget(m_sortButton);
    toolsLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *label = new QLabel(projectListText("Show hidden projects"), tools);
    label->setObjectName(QStringLiteral("label"));
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    toolsLayout->addWidget(label);
    m_showHiddenCheckbox = new CheckBox(tools);
    m_showHiddenCheckbox->setObjectName(QStringLiteral("showHiddenProjectsCheckbox"));
    m_showHiddenCheckbox->setProperty("qaid", QStringLiteral("home-page__project-list__hidden"));
    toolsLayout->addWidget(m_showHiddenCheckbox);
    outer->addWidget(tools);

    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("container"));
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *containerLayout = new QVBoxLayout(m_container);
    containerLayout->setSpacing(0);
    containerLayout->setContentsMargins(5, 0, 0, 0);
    m_listView = new QListView(m_container);
    m_listView->setObjectName(QStringLiteral("homeProjectList"));
    m_listView->setProperty("qaid", QStringLiteral("list-view"));
    containerLayout->addWidget(m_listView);
    outer->addWidget(m_container);
}

void ProjectList::setTemplates(const QList<Project::ProjectTemplatePtr> &templates)
{
    if (templates != m_templates)
        m_templates = templates;
    rebuildTemplatesMenu();
}

// Fills the NEW menu from m_templates. The menu object is made once and later only emptied, so the
// button and callers of templatesMenu() keep a valid pointer.
void ProjectList::rebuildTemplatesMenu()
{
    if (m_templatesMenu) {
        // Deletes the actions the menu owns, and their connections with them, so a rebuild leaves
        // no entry that fires twice. The heading goes too, because the menu is its parent.
        m_templatesMenu->clear();
    } else {
        m_templatesMenu = new QMenu(this);
        m_templatesMenu->setProperty("qaid", QStringLiteral("home-page__project-list__templates-menu"));
        m_newProjectButton->setMenu(m_templatesMenu);
        m_newProjectButton->showCaret();
    }
    connect(m_templatesMenu->addAction(projectListText("Empty document")), &QAction::triggered, this, &ProjectList::newProject);
    m_templatesMenu->addSeparator();
    m_templatesMenu->addAction(new MenuHeading(projectListText("FROM TEMPLATE"), m_templatesMenu));
    // Each entry captures its own template by value, so it still sends the right one if
    // m_templates is replaced later.
    for (const Project::ProjectTemplatePtr &projectTemplate : qAsConst(m_templates)) {
        connect(m_templatesMenu->addAction(projectTemplate->label()), &QAction::triggered, this,
                [this, projectTemplate] { emit newProjectFromTemplate(projectTemplate); });
    }
}

// Rebuilds the model from the cache's entries unless the cards would come out the same. It runs on
// each cacheUpdated, at construction and from refreshProjects when the load announced nothing.
void ProjectList::populateModel()
{
    const QList<App::ProjectCacheEntry> entries = m_projectCache ? m_projectCache->entries() : QList<App::ProjectCacheEntry>();
    // Set before the early return, and judged by the cache's entries and not by the rows shown:
    // when every project is hidden or filtered out, the grid is blank but this text stays away.
    m_emptyLabel->setVisible(entries.isEmpty());
    // The cache reloads its index whenever it has been written and whenever the page opens; rows
    // that would come back as they are keep the model (a thousand cards take the proxy and the
    // grid a frame to sort and lay out again).
    if (m_modelIsCurrent && sameCards(entries, m_cards))
        return;
    m_model->clear();
    m_cards = entries;
    m_modelIsCurrent = true;
    // The rows go in as one insertion: the proxy sorts them and the grid lays them out once, not
    // once a row.
    QList<QStandardItem *> items;
    items.reserve(entries.size());
    for (const App::ProjectCacheEntry &entry : entries) {
        auto *item = new QStandardItem(entry.filename);
        item->setData(entry.filename, Qt::ToolTipRole);
        item->setData(entry.key, ProjectListProxyModel::KeyRole);
        item->setData(entry.path, ProjectListProxyModel::PathRole);
        // The delegate gets its image through this key, so the model holds no pictures and a
        // rebuild loads none.
        item->setData(App::ProjectCache::thumbnailKey(entry.key), ProjectListProxyModel::ThumbnailKeyRole);
        item->setData(entry.hidden, ProjectListProxyModel::HiddenRole);
        item->setData(entry.created, ProjectListProxyModel::CreatedRole);
        item->setData(entry.opened, ProjectListProxyModel::OpenedRole);
        item->setData(entry.modified, ProjectListProxyModel::ModifiedRole);
        items.append(item);
    }
    m_model->invisibleRootItem()->appendRows(items);
}

// The lengths are compared as well, since std::equal is given both ends: lists of 3 and 4 entries
// differ even if the first 3 match. Order counts too, because the proxy settles equal dates by
// row. A new entry field that a card shows must be added here, or its changes would not reach the
// page.
bool ProjectList::sameCards(const QList<App::ProjectCacheEntry> &a, const QList<App::ProjectCacheEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const App::ProjectCacheEntry &x, const App::ProjectCacheEntry &y) {
                          return x.key == y.key && x.filename == y.filename && x.path == y.path && x.hidden == y.hidden
                                 && x.created == y.created && x.opened == y.opened && x.modified == y.modified;
                      });
}

void ProjectList::refreshProjects()
{
    // A load that reads the index announces it, which has already rebuilt the model; a load that
    // fails announces nothing and leaves the model to be rebuilt from the emptied cache here.
    bool announced = false;
    if (m_projectCache) {
        // The lambda writes to a local variable, so this connection has to be cut before the
        // function returns. The constructor's connection to populateModel is separate and stays.
        const QMetaObject::Connection connection =
            connect(m_projectCache, &App::ProjectCache::cacheUpdated, this, [&announced] { announced = true; });
        m_projectCache->load();
        disconnect(connection);
    }
    if (!announced)
        populateModel();
}

// Called after the filter changes, since the card that was current may no longer be in the list.
// With no rows left it does nothing.
void ProjectList::makeFirstRowCurrent()
{
    if (m_proxy->rowCount() > 0)
        m_listView->setCurrentIndex(m_proxy->index(0, 0));
}

// The text is matched literally, so a search for "a.b" looks for that dot and does not treat it as
// a pattern.
void ProjectList::setSearch(const QString &text)
{
    m_proxy->setFilterFixedString(text);
    makeFirstRowCurrent();
}

void ProjectList::setShowHiddenProjects(bool show)
{
    m_proxy->setShowHiddenProjects(show);
    makeFirstRowCurrent();
}

// Brings the button's text, the mark in the menu, the proxy and the saved setting to the same
// order. Other code should change the order through here and not on the proxy, or these would
// disagree.
void ProjectList::setSortOrder(ProjectListProxyModel::SortOption option)
{
    const QString text = ProjectListProxyModel::sortOptionText(option);
    if (!text.isEmpty())
        m_sortButton->setText(projectListText("SORT: ") + text);
    // setChecked does not emit triggered, the signal the entries are connected to, so placing the
    // mark does not call this function again.
    for (QAction *entry : m_sortMenu->actions())
        entry->setChecked(entry->data().toInt() == int(option));
    m_proxy->setSortOrder(option);
    App::Settings::instance().setUserValueInBackground(QStringLiteral("home/sortOrder"), int(option), *m_settingsWriter);
}

// Chooses the number of columns whose width comes nearest to the target, then stretches or shrinks
// the square cells to fill the row. With 1100 pixels available and a target of 250, 4.4 rounds to
// 4 columns of 275; with 1130, 4.52 rounds to 5 columns of 226.
void ProjectList::updateGridSize()
{
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    const QMargins margins = m_container->contentsMargins();
    const int available = int(m_container->width() - margins.left() - margins.right() - style->size(0.6875));
    const int target = int(style->size(15.625));
    // On a narrow page the quotient can round to 0, for example 100 / 250; the lower limit of 1
    // keeps the division below valid.
    const int columns = std::max(1, int(std::round(float(available) / float(target))));
    // Rounded down so the columns never add up to more than the row: 1000 pixels in 3 columns give
    // 333 each, 999 together. Rounding up would push the last column onto the next row.
    const int side = int(std::floor(double(available) / columns));
    m_listView->setGridSize(QSize(side, side));
}

// Uses the view and the label unchecked. Qt holds back the resize event of a widget that is not
// visible until it is shown, so the resize in buildForm does not bring it here before both exist.
void ProjectList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGridSize();
    m_emptyLabel->setGeometry(m_container->geometry());
}

// The delegate decides whether the click asks for the menu; if so, its menuRequested signal leads
// to showItemMenu.
void ProjectList::itemClicked(const QModelIndex &index)
{
    if (auto *delegate = qobject_cast<ProjectItem *>(m_listView->itemDelegate()))
        delegate->itemClicked(index, mapFromGlobal(QCursor::pos()), QRectF(m_listView->visualRect(index)));
}

// Shows the card's menu with its right edge at pos, given in this widget's coordinates. The
// function returns only after the menu has closed.
void ProjectList::showItemMenu(const QModelIndex &index, const QPoint &pos)
{
    if (!index.isValid())
        return;
    // The cache may rebuild the model while the menu is open: the entries act on the card of the
    // same project found again, never on whatever card took its row.
    const QString key = index.data(ProjectListProxyModel::KeyRole).toString();
    auto *menu = new QMenu(this);
    menu->setProperty("qaid", QStringLiteral("project-item-menu"));
    connect(menu->addAction(projectListText("Open")), &QAction::triggered, this,
            [this, key] { openProjectAtIndex(cardForKey(key)); });
    connect(menu->addAction(projectListText("Delete project")), &QAction::triggered, this,
            [this, key] { deleteProjectAtIndex(cardForKey(key)); });
    // Only the wording is fixed when the menu opens. toggleProjectAtIndex reads the flag again
    // from the card it is given and flips that.
    const bool hidden = index.data(ProjectListProxyModel::HiddenRole).toBool();
    connect(menu->addAction(hidden ? projectListText("Unhide") : projectListText("Hide")), &QAction::triggered, this,
            [this, key] { toggleProjectAtIndex(cardForKey(key)); });
    connect(menu->addAction(projectListText("Show in File Manager")), &QAction::triggered, this,
            [this, key] { revealProjectAtIndex(cardForKey(key)); });
    // Measured with every entry and in the style it shows in, so its right edge is at the point.
    menu->ensurePolished();
    menu->adjustSize();
    // With pos.x() at 300 and a menu 180 wide, the menu starts at 120. If that start falls left of
    // screen position 0, the menu opens to the right of the point instead.
    QPoint topLeft = mapToGlobal(QPoint(pos.x() - menu->width(), pos.y()));
    if (topLeft.x() < 0)
        topLeft = mapToGlobal(pos);
    menu->exec(topLeft);
    // The menu is a child of this widget, so without this each opening would leave one more menu
    // behind for as long as the page lives.
    menu->deleteLater();
}

// Each candidate must still be an existing folder, so a remembered one that was deleted or is on a
// drive now missing is passed over for the next.
QString ProjectList::openDialogFolder()
{
    const QString opened = App::Settings::instance().value(QStringLiteral("project/openDir"), QString()).toString();
    if (!opened.isEmpty() && QFileInfo(opened).isDir())
        return opened;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Searches the source model, where filtered rows are present too; for those, mapFromSource gives
// the invalid index.
QModelIndex ProjectList::cardForKey(const QString &key) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex source = m_model->index(row, 0);
        if (source.data(ProjectListProxyModel::KeyRole).toString() == key)
            return m_proxy->mapFromSource(source);
    }
    return QModelIndex();
}

// This and the three handlers below ignore an invalid index, which is what cardForKey gives a menu
// entry whose project has gone in the meantime.
void ProjectList::openProjectAtIndex(const QModelIndex &index)
{
    if (index.isValid())
        emit openProject(index.data(ProjectListProxyModel::PathRole).toString());
}

void ProjectList::revealProjectAtIndex(const QModelIndex &index)
{
    if (index.isValid())
        App::showInFileBrowser(index.data(ProjectListProxyModel::PathRole).toString());
}

// The index must belong to m_proxy, because it is mapped to the source model below.
void ProjectList::toggleProjectAtIndex(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Both values are read before the model changes: hiding a card while hidden projects are not
    // shown takes its row out of the proxy, and the index no longer stands for this project.
    const QString key = index.data(ProjectListProxyModel::KeyRole).toString();
    const bool hidden = index.data(ProjectListProxyModel::HiddenRole).toBool();
    // m_cards still has the old flag. If the model stayed marked as current, a reload that brought
    // the old entries back would count as unchanged and leave the wrong flag on the card.
    m_modelIsCurrent = false;
    m_model->setData(m_proxy->mapToSource(index), !hidden, ProjectListProxyModel::HiddenRole);
    if (m_projectCache)
        m_projectCache->setHidden(key, !hidden);
}

// Asks if needed, deletes the file, then takes out the card and last the cache entry. A No or a
// failed deletion returns before the card or the cache is touched.
void ProjectList::deleteProjectAtIndex(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The cache may rebuild the model while the question is open: the file deleted is the one the
    // user was asked about, and its card is looked up again afterwards.
    const QString path = index.data(ProjectListProxyModel::PathRole).toString();
    const QString key = index.data(ProjectListProxyModel::KeyRole).toString();
    // Only the presence of the setting counts, not its value: once it exists in the user's
    // settings, the file is deleted without a question.
    if (!App::Settings::instance().contains(QStringLiteral("delete-project-from-list"), App::User)) {
        auto *dialog = new MessageDialog(this);
        TransientWindow::makeWindowModal(dialog);
        dialog->setTitle(projectListText("Delete project"));
        dialog->setMessage(projectListText("Are you sure you want to delete the project \"%1\" from disk?")
                               .arg(index.data(Qt::DisplayRole).toString()));
        dialog->setDontShowAgain(QStringLiteral("delete-project-from-list"), QStringLiteral("ask"));
        dialog->setButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        // Return keeps the file.
        dialog->setPrimaryButton(QDialogButtonBox::No);
        const int answer = dialog->exec();
        delete dialog;
        if (answer != QDialogButtonBox::Yes) {
            // The box remembers a ticked "Don't ask me again" whatever the answer; only a Yes may
            // turn the question off, or a ticked No would make every later delete silent.
            App::Settings::instance().unset(QStringLiteral("delete-project-from-list"), App::User);
            return;
        }
    }
    // Also fails when the file is already gone; the card and the cache entry then stay as they
    // are.
    if (!QFile::remove(path)) {
        showError(this, projectListText("Unable to delete file."));
        return;
    }
    // The card may be missing by now, or filtered out. The cache entry is removed by its key in
    // either case.
    const QModelIndex card = cardForKey(key);
    if (card.isValid()) {
        m_modelIsCurrent = false;
        m_model->removeRow(m_proxy->mapToSource(card).row());
    }
    if (m_projectCache)
        m_projectCache->remove(key);
}

// The page keeps no focus for itself but passes it to the first tool, the NEW button.
void ProjectList::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_focusChain.first()->setFocus(Qt::OtherFocusReason);
}

// Moves the focus one step along m_focusChain. From OPEN, at position 1, forward leads to the
// search field at 2; at either end it returns false and does not wrap around.
bool ProjectList::focusNextPrevChild(bool next)
{
    QWidget *focus = focusWidget();
    int position = m_focusChain.indexOf(focus);
    // The focus may be in a part inside one of the tools, so the parent and then the grandparent
    // are looked up as well. Anything nested deeper, or outside the chain, gives false.
    if (position < 0 && focus && focus->parentWidget()) {
        position = m_focusChain.indexOf(focus->parentWidget());
        if (position < 0 && focus->parentWidget()->parentWidget())
            position = m_focusChain.indexOf(focus->parentWidget()->parentWidget());
    }
    if (position < 0)
        return false;
    const int target = next ? position + 1 : position - 1;
    if (target < 0 || target >= m_focusChain.size())
        return false;
    m_focusChain.at(target)->setFocus(Qt::OtherFocusReason);
    return true;
}
