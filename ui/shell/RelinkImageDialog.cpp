/*
 * Builds a list dialog in which a row's number is also the index of its asset in m_missingAssets,
 * so the model and that list are filled in the same order and replaced together. A double-click
 * runs showFindDialog, which hands the chosen file to relink and, on success, calls
 * showStillMissing to read the remaining offline assets back from the asset manager. The
 * background search started by a relink ends in the same refresh through its applied signal. The
 * project is held by a guarded pointer and its asset manager is locked anew for each use, so both
 * steps do nothing once either is gone.
 */
#include "ui/shell/RelinkImageDialog.h"

#include "project/AssetException.h"
#include "project/AssetManager.h"
#include "project/AssetRelinkSearch.h"
#include "project/Project.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/HighDpiPixmap.h"
#include "ui/widgets/MessageDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

void RelinkImageItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // With the text and all features cleared, the style draws just the row's background and
    // selection; otherwise the text would appear twice, once from the style and once from drawText
    // below.
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    background.text.clear();
    background.features = QStyleOptionViewItem::None;
    background.showDecorationSelected = false;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const QRect &row = option.rect;
    const int side = int(StyleHelper::shared()->size(1.0));
    // For a row 30 high and an icon side of 16 the inset is 7, so the icon spans 7 to 23 from the
    // left and the text starts at 32, two icon sides in.
    const int inset = int((row.height() - side) * 0.5);
    const QPixmap icon = highDpiPixmap(QStringLiteral(":/images/icon/missing-layer-normal.png"),
                                       option.widget ? option.widget->devicePixelRatioF() : 1.0);
    painter->drawPixmap(QRect(row.x() + inset, row.top() + inset, side, side), icon);

    painter->drawText(row.adjusted(2 * side, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
}

RelinkImageDialog::RelinkImageDialog(const QList<Project::AssetItemPtr> &missingAssets, Project::Project *project,
                                     QWidget *parent)
    : QDialog(parent)
    , m_frame(this, QStringLiteral("Relink files"), new QVBoxLayout)
    , m_missingAssets(missingAssets)
    , m_project(project)
    , m_model(new QStandardItemModel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("RelinkImageDialog"));
    resize(550, 400);
    QWidget *contents = m_frame.contents;
    auto *contentsLayout = contents->layout();
    auto *label = new QLabel(QStringLiteral("<html><head/><body><p>The following files could not be found at their "
                                            "previously saved locations.</p><p>Double-click a file to relink it.</p>"
                                            "</body></html>"), contents);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    contentsLayout->addWidget(label);
    m_list = new QListView(contents);
    m_list->setObjectName(QStringLiteral("relinkItemList"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFrameShadow(QFrame::Plain);
    m_list->setLineWidth(0);
    // Standard items are editable by default, and a double-click would open an editor on the path
    // instead of only asking for a file.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    contentsLayout->addWidget(m_list);
    auto *automatic = new QLabel(QStringLiteral("Missing files will be relinked automatically where possible."), contents);
    automatic->setObjectName(QStringLiteral("label_2"));
    contentsLayout->addWidget(automatic);

    m_frame.footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPushButton *cancel = m_frame.addFooterButton(QStringLiteral("inputCancel"), QStringLiteral("Cancel"), true);

    // The view does not take ownership of its delegate, so the list is made its parent to delete
    // it.
    m_list->setItemDelegate(new RelinkImageItemDelegate(m_list));
    connect(m_frame.closeButton, &QAbstractButton::pressed, this, &QDialog::reject);
    connect(cancel, &QAbstractButton::pressed, this, &QDialog::reject);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &RelinkImageDialog::showFindDialog);
    for (const Project::AssetItemPtr &asset : m_missingAssets)
        m_model->appendRow(new QStandardItem(asset->fileName()));
    m_list->setModel(m_model);

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &RelinkImageDialog::updateLayout);
}

void RelinkImageDialog::updateLayout()
{
    m_frame.updateLayout();
}

void RelinkImageDialog::showFindDialog(const QModelIndex &index)
{
    // The row indexes m_missingAssets directly, hence the check against its present size.
    if (!index.isValid() || index.row() >= m_missingAssets.size())
        return;
    // This is a copy, not a reference into the list: while the file dialog runs its event loop, a
    // search result can make showStillMissing replace m_missingAssets.
    const Project::AssetItemPtr asset = m_missingAssets.at(index.row());
    const QFileInfo missing(asset->fileName());

    FileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(QStringLiteral("Select a file to relink \"%1\"").arg(asset->fileName()));
    // The complete suffix is all that follows the first dot: "photo.png" gives the pattern "*png",
    // and a name without a suffix gives "*", which shows every file.
    dialog.setNameFilter(QStringLiteral("Matching files (*%1)").arg(missing.completeSuffix()));
    dialog.setDirectory(missing.absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    if (relink(asset, dialog.selectedFiles().constFirst()))
        showStillMissing();
}

bool RelinkImageDialog::relink(const Project::AssetItemPtr &asset, const QString &file)
{
    // The locked pointer keeps the asset manager alive until the relink is done, including while
    // the error message is shown.
    const std::shared_ptr<Project::AssetManager> assets = m_project ? m_project->assetManager().lock() : nullptr;
    if (!assets)
        return false;
    try {
        if (!assets->relinkAsset(asset->id(), file, true, false))
            return false;
    } catch (const Project::AssetException &exception) {
        showErrorModal(this, QStringLiteral("Image could not be imported"), QString::fromUtf8(exception.what()), QString());
        return false;
    }
    // The search for the other missing files runs in the background; what it finds is applied as
    // it arrives, and the list follows.
    if (Project::AssetRelinkSearch *search = assets->relinkSearch())
        connect(search, &Project::AssetRelinkSearch::applied, this, &RelinkImageDialog::showStillMissing, Qt::UniqueConnection);
    return true;
}

void RelinkImageDialog::showStillMissing()
{
    const std::shared_ptr<Project::AssetManager> assets = m_project ? m_project->assetManager().lock() : nullptr;
    if (!assets)
        return;
    // Rows and assets are both rebuilt from the manager's list, so row numbers match again before
    // the next double-click.
    m_model->removeRows(0, m_model->rowCount());
    m_missingAssets = assets->offlineAssets();
    for (const Project::AssetItemPtr &asset : m_missingAssets)
        m_model->appendRow(new QStandardItem(asset->fileName()));
    if (m_missingAssets.isEmpty())
        accept();
}
