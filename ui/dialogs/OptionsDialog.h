#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

#include "ui/widgets/TabChain.h"

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class CheckBox;
class ColorPickerWell;
class DialogFrame;
class DirectorySelector;
class DoubleClickLabel;
class FittedPixmapLabel;
class IntSliderSpinBox;
class SpinBox;

namespace Project {
class Project;
}

// The preferences: the home-screen logo, the thumbnail cache, the export metadata, the guide and
// exposure-warning colours and the default canvas size, on the pages General, Edit and Shortcuts.
// Edited values are stored by Save; a chosen or reset logo, the cache clearings and Reset All take
// effect at once. accepted() tells the opener that the settings were saved.
class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    OptionsDialog(Project::Project *project, QWidget *parent = nullptr);
    ~OptionsDialog() override;

    void setAvailableGpuMemory(quint64 bytes) { m_availableGpuMemory = bytes; }

public slots:
    void showGeneralTab();
    void showEditTab();
    void showShortcutsTab();
    void updateValues();
    void selectLogo();
    void resetLogo();
    void resetSettings();
    void acceptSettings();
    void updateLayout();

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildForm();
    QWidget *buildGeneralPage();
    QWidget *buildEditPage();
    QWidget *buildShortcutsPage();
    void connectResets();
    void showLogo(const QPixmap &logo);
    void clearThumbnailCache();
    void clearResourceCache();
    void showInformation(const QString &text);
    // Widens the cache folder's field to show the folder's whole path, the dialog with it.
    void fitCacheFolderField();

    std::unique_ptr<DialogFrame> m_frame;
    QPointer<Project::Project> m_project;
    quint64 m_availableGpuMemory = 0;
    TabChain m_generalTabChain{TabChain::Enabled, 3};
    TabChain m_editTabChain{TabChain::Enabled, 3};
    TabChain m_shortcutsTabChain{TabChain::Enabled, 3};

    QPushButton *m_tabGeneral = nullptr;
    QPushButton *m_tabEdit = nullptr;
    QPushButton *m_tabShortcuts = nullptr;
    QButtonGroup *m_tabGroup = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_general = nullptr;
    QWidget *m_edit = nullptr;
    QWidget *m_shortcuts = nullptr;
    QPushButton *m_resetAll = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_applyButton = nullptr;

    FittedPixmapLabel *m_displayLogo = nullptr;
    QPushButton *m_inputLogoChange = nullptr;
    QPushButton *m_inputLogoRemove = nullptr;
    DoubleClickLabel *m_labelCacheSizeLimit = nullptr;
    IntSliderSpinBox *m_inputCacheSizeLimit = nullptr;
    DoubleClickLabel *m_labelThumbnailCache = nullptr;
    DirectorySelector *m_inputThumbnailCache = nullptr;
    QPushButton *m_inputClearThumbnailCache = nullptr;
    QPushButton *m_inputClearGPUCache = nullptr;
    DoubleClickLabel *m_labelCreator = nullptr;
    QLineEdit *m_inputCreator = nullptr;
    DoubleClickLabel *m_labelCopyright = nullptr;
    QLineEdit *m_inputCopyright = nullptr;

    DoubleClickLabel *m_labelLineColor = nullptr;
    ColorPickerWell *m_colorPickerLine = nullptr;
    DoubleClickLabel *m_labelHighlightColor = nullptr;
    ColorPickerWell *m_colorPickerHighlights = nullptr;
    DoubleClickLabel *m_labelShadowColor = nullptr;
    ColorPickerWell *m_colorPickerShadows = nullptr;
    DoubleClickLabel *m_labelPreviousSize = nullptr;
    CheckBox *m_defaultCanvasSizeUsePrevious = nullptr;
    DoubleClickLabel *m_labelDimensions = nullptr;
    SpinBox *m_defaultCanvasWidth = nullptr;
    SpinBox *m_defaultCanvasHeight = nullptr;

    QTableView *m_shortcutsTable = nullptr;
    QStandardItemModel *m_shortcutsModel = nullptr;

    // The sections, for the metrics that follow the display scale.
    enum class SectionPlace { First, Middle, Last, Fixed };
    struct Section
    {
        QGridLayout *grid;
        SectionPlace place;
        bool wideControls;
    };
    QGridLayout *addSection(QVBoxLayout *page, const QString &heading, const char *headingName, SectionPlace place,
                            bool wideControls, bool stretchColumn);
    QList<Section> m_sections;
    QList<QVBoxLayout *> m_pageColumns;
    QHBoxLayout *m_canvasSizeRow = nullptr;
};
