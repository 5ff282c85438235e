#pragma once

#include "ui/widgets/WidgetListItem.h"

#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace App {
class ImageCache;
}

namespace Project {
class ImageLayer;
class ImageLayerItem;
class Project;
}

// A row of the image item list: the item's preview, file name and a menu to relink, remove and
// reveal the file and to switch its colour management.
class ContentImageItem : public WidgetListItem
{
    Q_OBJECT

public:
    ContentImageItem(Project::ImageLayerItem *item, Project::ImageLayer *layer, Project::Project *project,
                     QWidget *parent = nullptr);

    QUuid uuid() const override;
    Project::ImageLayerItem *item() const { return m_item; }
    QMenu *menu() const { return m_menu; }
    QPushButton *menuToggle() const { return m_menuToggle; }
    QLabel *fileNameLabel() const { return m_fileNameLabel; }
    QLabel *preview() const { return m_preview; }
    QAction *colorAction() const { return m_colorAction; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void focused();

public slots:
    void deleteItem();
    void relinkItem();
    void revealItem();
    void toggleColorManagement();
    void showContextMenu(const QPoint &pos);
    void updatePreviewAndLabel();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();
    void buildMenu();
    void openMenu(const QPoint &pos);
    bool isOnline() const;
    void elideFileName();

    QPointer<Project::Project> m_project;
    QPointer<Project::ImageLayer> m_layer;
    Project::ImageLayerItem *m_item;
    std::shared_ptr<App::ImageCache> m_imageCache;
    QString m_fileName;
    QMenu *m_menu = nullptr;
    QAction *m_removeAction = nullptr;
    QAction *m_relinkAction = nullptr;
    QAction *m_revealAction = nullptr;
    QAction *m_colorAction = nullptr;

    QLabel *m_preview = nullptr;
    QLabel *m_fileNameLabel = nullptr;
    QPushButton *m_menuToggle = nullptr;
};
