#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QPointer>

class DialogFrame;
class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace Project {
class MultiLayer;
class Project;
}

// Lists a multi-item layer's items (thumbnails or texts) with a search field; each choice makes
// the chosen item the layer's export item at once, as one undo command.
class ContentVariationSelector : public QDialog
{
    Q_OBJECT

public:
    ContentVariationSelector(Project::MultiLayer *layer, Project::Project *project, QWidget *parent = nullptr);
    ~ContentVariationSelector() override;

    QLineEdit *searchField() const { return m_search; }
    QListView *view() const { return m_view; }
    QPushButton *okButton() const { return m_okButton; }

public slots:
    void searchItems(const QString &text);
    void selectItemAtIndex(const QModelIndex &index);
    void updateLayout();

private:
    QPointer<Project::Project> m_project;
    QPointer<Project::MultiLayer> m_layer;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxyModel;
    DialogFrame *m_frame = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_view = nullptr;
    QPushButton *m_okButton = nullptr;
};
