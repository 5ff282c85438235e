#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariant>

#include "ui/widgets/TabChain.h"

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QToolButton;
class QPushButton;
class ColorPickerWell;
class DialogFrame;
class DropdownBox;
class SpinBox;

namespace Project {
class Project;
}

// Edits the open project's canvas: a template, an image layer's size or a typed size, the resolution,
// the orientation of the print and photo templates, the background, the working profile and the
// rendering intent. Apply turns them into one undo command after the GPU-memory check.
class CanvasSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    CanvasSettingsDialog(Project::Project *project, QWidget *parent = nullptr);
    ~CanvasSettingsDialog() override;

    void setAvailableGpuMemory(quint64 bytes) { m_availableGpuMemory = bytes; }

public slots:
    void templateChanged(const QVariant &templateId);
    void sizeWidthChanged();
    void sizeHeightChanged();
    void dpiChanged(int dpi);
    void orientationChanged(QAbstractButton *button);
    void acceptSettings();
    void updateLayout();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void buildForm();
    void switchToCustomWhenLocked();

    std::unique_ptr<DialogFrame> m_frame;
    QPointer<Project::Project> m_project;
    float m_aspectRatio = 1.0f;
    TabChain m_focusChain{TabChain::VisibleAndEnabled, 3};
    quint64 m_availableGpuMemory = 100000000;

    DropdownBox *m_templateId = nullptr;
    QWidget *m_sizeManualControls = nullptr;
    SpinBox *m_sizeWidth = nullptr;
    QToolButton *m_sizeLock = nullptr;
    SpinBox *m_sizeHeight = nullptr;
    // The resolution, shown for every canvas, and the orientation buttons, for the templates that
    // have an orientation.
    QWidget *m_printOptions = nullptr;
    SpinBox *m_dpiInput = nullptr;
    QWidget *m_orientationButtons = nullptr;
    QPushButton *m_landscapeButton = nullptr;
    QPushButton *m_portraitButton = nullptr;
    QButtonGroup *m_printOrientation = nullptr;
    ColorPickerWell *m_colorPicker = nullptr;
    DropdownBox *m_workspaceProfile = nullptr;
    DropdownBox *m_renderingIntent = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_applyButton = nullptr;
};
