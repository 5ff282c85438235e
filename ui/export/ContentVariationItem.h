#pragma once

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace Project {
class LayerItem;
class MultiLayer;
class Project;
}

// One row of the batch panel's content variations: the layer's name and whether a batch uses all
// of its items or one chosen item, with that item's preview and a link to choose another.
class ContentVariationItem : public QWidget
{
    Q_OBJECT

public:
    ContentVariationItem(Project::MultiLayer *layer, Project::Project *project, QWidget *parent = nullptr);
    ~ContentVariationItem() override;

    QSize sizeHint() const override;

    Project::MultiLayer *layer() const;

    QLabel *nameLabel() const { return m_labelName; }
    QPushButton *allButton() const { return m_toggleAll; }
    QPushButton *singleButton() const { return m_toggleSingle; }
    QLabel *previewLabel() const { return m_labelPreview; }
    QWidget *singleOptions() const { return m_singleVariationOptions; }
    QPushButton *selectButton() const { return m_buttonSelectVariation; }
    QLabel *countLabel() const { return m_labelVariationCount; }

public slots:
    void toggleAllVariations();
    void toggleSingleVariation();
    void showSelector();
    void updateSingleItemPreview();

private:
    void pushExportMode(int mode);
    // Draws the image item (none, or one not read yet: the checkerboard alone) into the preview label.
    void showSingleItemPreview(Project::LayerItem *layerItem);

    QPointer<Project::MultiLayer> m_layer;
    QPointer<Project::Project> m_project;
    QLabel *m_labelName;
    QPushButton *m_toggleAll;
    QPushButton *m_toggleSingle;
    QButtonGroup *m_countToggle;
    QWidget *m_singleVariationOptions;
    QLabel *m_labelPreview;
    QPushButton *m_buttonSelectVariation;
    QLabel *m_labelVariationCount;
    // The item whose thumbnail the preview shows, or waits for while it is read.
    QString m_previewKey;
    QUuid m_previewItemId;
};
