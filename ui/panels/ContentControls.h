#pragma once

#include "ui/widgets/SidePanel.h"

#include <QPointer>
#include <QStringList>

class ContentImageList;
class ContentTextList;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ToggleButton;

namespace Project {
class Layer;
class Project;
}

// The "Content" side panel: the items of the selected image or text layer in their list, and the
// button that adds items to the layer.
class ContentControls : public SidePanel
{
    Q_OBJECT

public:
    explicit ContentControls(QWidget *parent = nullptr);
    ~ContentControls() override;

    int itemCount() const;
    ContentImageList *imageList() const { return m_imageList; }
    ContentTextList *textList() const { return m_textList; }
    QPushButton *addButton() const { return m_addButton; }

    // Adds one image item per file to the held image layer, one undo entry each; a file that cannot
    // be read is reported and skipped.
    void addImageFiles(const QStringList &paths);

public slots:
    void setProject(Project::Project *newProject);
    void updateSelectedLayer(Project::Layer *newLayer);
    void showImageLayer(Project::Layer *layer);
    void showTextLayer(Project::Layer *layer);
    void clearContents();
    void addItemToLayer();
    void deleteItems();
    void updateActions();
    void updateLayout();

protected:
    void activationStarted() override;
    void activationEnded() override;

private:
    void buildForm();

    QPointer<Project::Project> m_project;
    QPointer<Project::Layer> m_layer;
    ContentImageList *m_imageList = nullptr;
    ContentTextList *m_textList = nullptr;

    ToggleButton *m_toggle = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_addButton = nullptr;
    QWidget *m_contents = nullptr;
    QVBoxLayout *m_contentsLayout = nullptr;
};
