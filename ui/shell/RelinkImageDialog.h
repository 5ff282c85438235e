#pragma once

#include "project/AssetItem.h"

#include "ui/widgets/DialogFrame.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class QListView;
class QPushButton;
class QStandardItemModel;

namespace Project {
class Project;
}

// Paints a row of the relink list: the selection background, the missing-file icon as far from the
// left edge as from the row's top and bottom, and the file path.
class RelinkImageItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Lists the images of an opened project that are missing from their saved paths. Double-clicking
// one asks for its new file; the project's asset manager then relinks it and looks for the others
// in the same place. The list always shows what is still missing and the dialog closes once
// nothing is.
class RelinkImageDialog : public QDialog
{
    Q_OBJECT

public:
    RelinkImageDialog(const QList<Project::AssetItemPtr> &missingAssets, Project::Project *project,
                      QWidget *parent = nullptr);

public slots:
    void showFindDialog(const QModelIndex &index);
    void updateLayout();

private:
    // Relinks the asset to the chosen file; false when nothing changed.
    bool relink(const Project::AssetItemPtr &asset, const QString &file);
    void showStillMissing();

    DialogFrame m_frame;
    QList<Project::AssetItemPtr> m_missingAssets;
    QPointer<Project::Project> m_project;
    QStandardItemModel *m_model = nullptr;
    QListView *m_list = nullptr;
};
