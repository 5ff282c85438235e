#pragma once

#include "app/ProjectCacheEntry.h"
#include "project/ProjectTemplate.h"
#include "ui/shell/ProjectListProxyModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class CheckBox;
class MenuButton;
class ProjectItem;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QThreadPool;
class SearchInput;

namespace App {
class ProjectCache;
}

// The home page's project browser: the known projects as cards, searched, sorted, hidden and
// revealed, with NEW (and its templates) and OPEN. It opens nothing itself; the main window
// answers its signals.
class ProjectList : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectList(QWidget *parent = nullptr);
    ~ProjectList() override;

    void setTemplates(const QList<Project::ProjectTemplatePtr> &templates);
    QListView *listView() const { return m_listView; }
    QMenu *templatesMenu() const { return m_templatesMenu; }

    // The folder OPEN's file dialog starts in: the one a project was last opened from, else the user's
    // documents, else the home folder; never whichever folder another file dialog was last in.
    static QString openDialogFolder();

signals:
    void newProject();
    void newProjectFromTemplate(Project::ProjectTemplatePtr projTemplate);
    void openProjectDialog();
    void openProject(const QString &filename);

public slots:
    void refreshProjects();
    void setSearch(const QString &text);
    void setShowHiddenProjects(bool show);
    void setSortOrder(ProjectListProxyModel::SortOption option);
    void populateModel();
    void showItemMenu(const QModelIndex &index, const QPoint &pos);
    void itemClicked(const QModelIndex &index);
    void openProjectAtIndex(const QModelIndex &index);
    void deleteProjectAtIndex(const QModelIndex &index);
    void toggleProjectAtIndex(const QModelIndex &index);
    void revealProjectAtIndex(const QModelIndex &index);

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();
    void rebuildTemplatesMenu();
    void updateGridSize();
    void makeFirstRowCurrent();
    // The card of the project with this cache key, as an index of the proxy; invalid when the
    // project is no longer listed or is filtered out.
    QModelIndex cardForKey(const QString &key) const;
    // Whether two lists of entries make the same cards in the same order.
    static bool sameCards(const QList<App::ProjectCacheEntry> &a, const QList<App::ProjectCacheEntry> &b);

    QPointer<App::ProjectCache> m_projectCache;
    QList<Project::ProjectTemplatePtr> m_templates;
    QList<QWidget *> m_focusChain;
    // The entries the model was last built from, while it still shows them as they were.
    QList<App::ProjectCacheEntry> m_cards;
    bool m_modelIsCurrent = false;

    MenuButton *m_newProjectButton = nullptr;
    QPushButton *m_openProjectButton = nullptr;
    SearchInput *m_searchInput = nullptr;
    MenuButton *m_sortButton = nullptr;
    CheckBox *m_showHiddenCheckbox = nullptr;
    QWidget *m_container = nullptr;
    QListView *m_listView = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QMenu *m_templatesMenu = nullptr;
    QMenu *m_sortMenu = nullptr;
    QStandardItemModel *m_model = nullptr;
    ProjectListProxyModel *m_proxy = nullptr;
    ProjectItem *m_delegate = nullptr;
    // Saves the remembered sort order off the GUI thread; a child, whose destruction waits for the save.
    QThreadPool *m_settingsWriter = nullptr;
};
