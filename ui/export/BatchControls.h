#pragma once

#include <QPointer>
#include <QWidget>

class ContentVariationsList;
class CustomExportList;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class ToggleButton;

namespace Project {
class Layer;
class Project;
}

// The batch tab's "Batch" panel: chooses what a batch exports, the content variations of the
// multi-item layers or the custom export list, and records that choice for the main window.
class BatchControls : public QWidget
{
    Q_OBJECT

public:
    enum Mode { ContentVariations = 0, CustomList = 1 };
    Q_ENUM(Mode)

    explicit BatchControls(QWidget *parent = nullptr);
    ~BatchControls() override;

    void setProject(Project::Project *project);
    Mode contentExportMode() const { return m_mode; }

    QPushButton *contentVariationsButton() const { return m_contentVariationsButton; }
    QPushButton *customExportListButton() const { return m_customExportListButton; }
    QStackedWidget *pages() const { return m_tabWidget; }
    ContentVariationsList *variationsList() const { return m_exportVariationsList; }
    CustomExportList *customList() const { return m_exportCustomList; }
    QWidget *noLayersState() const { return m_contentNoLayers; }
    QWidget *variationOptions() const { return m_contentVariationOptions; }
    QWidget *noCustomItemsHint() const { return m_contentNoCustomItems; }
    ToggleButton *toggle() const { return m_toggle; }

signals:
    void contentExportModeChanged(BatchControls::Mode mode);

public slots:
    void updateContentVariations();
    void toggleContents(bool newState);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The content-variation row that held the keys when the rows were made anew, by its layer, and
    // whether they were on its "Change selected".
    struct RowWithKeys
    {
        QPointer<Project::Layer> layer;
        bool onSelectLink = false;
    };

    void switchMode(Mode mode);
    // The empty page's hint shows while the project shown has no custom export items.
    void updateNoCustomItemsHint();
    RowWithKeys rowWithKeys() const;
    void giveKeysBack(const RowWithKeys &place);

    QPointer<Project::Project> m_project;
    Mode m_mode = ContentVariations;
    ToggleButton *m_toggle;
    QWidget *m_tabContainer;
    QPushButton *m_contentVariationsButton;
    QPushButton *m_customExportListButton;
    QButtonGroup *m_tabBarGroup;
    QStackedWidget *m_tabWidget;
    QWidget *m_contentNoLayers;
    QWidget *m_contentVariationOptions;
    ContentVariationsList *m_exportVariationsList;
    QWidget *m_contentNoCustomItems;
    CustomExportList *m_exportCustomList;
};
