#pragma once

#include "ui/panels/ContentListItem.h"

class QAction;
class QLabel;

namespace Project {
class ImageLayer;
class ImageLayerItem;
class Project;
}

// A row of the image item list: the item's preview, file name and a menu to relink, remove and
// reveal the file and to switch its colour management.
class ContentImageItem : public ContentListItem
{
    Q_OBJECT

public:
    ContentImageItem(Project::ImageLayerItem *item, Project::ImageLayer *layer, Project::Project *project,
                     QWidget *parent = nullptr);

    Project::ImageLayerItem *item() const { return m_item; }
    QLabel *fileNameLabel() const { return m_fileNameLabel; }
    QLabel *preview() const { return m_preview; }
    QAction *colorAction() const { return m_colorAction; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void focused();

public slots:
    void relinkItem();
    void revealItem();
    void toggleColorManagement();
    // The preview shows the item's thumbnail once it is read; until then the checkerboard alone.
    void updatePreviewAndLabel();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateMenu() override;

private:
    void buildForm();
    void buildMenu();
    bool isOnline() const;
    void elideFileName();

    Project::ImageLayerItem *m_item;
    QString m_fileName;
    // The thumbnail the preview shows, or waits for while it is read.
    QString m_previewKey;
    QAction *m_relinkAction = nullptr;
    QAction *m_revealAction = nullptr;
    QAction *m_colorAction = nullptr;

    QLabel *m_preview = nullptr;
    QLabel *m_fileNameLabel = nullptr;
};
