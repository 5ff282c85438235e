#pragma once

#include "project/export/Format.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "project/ColorManagement.h"
#include "ui/widgets/TabChain.h"

#include <QDialog>
#include <QPointer>

class CheckBox;
class DialogFrame;
class DropdownBox;
class IntSliderSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace Project {
class Project;
}

// Edits the single export's format on a working copy; Apply hands the copy to the project as one
// undo step, while Cancel, the close button and Escape leave the project untouched.
class ExportSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    ExportSettingsDialog(Project::Project *project, QWidget *parent = nullptr);
    ~ExportSettingsDialog() override;

    Project::Export::Format *workingFormat() const { return m_workingFormat; }
    DropdownBox *formatInput() const { return m_inputFormat; }
    IntSliderSpinBox *qualityInput() const { return m_inputQuality; }
    DropdownBox *colorProfileInput() const { return m_inputEmbeddedColorProfile; }
    CheckBox *progressiveInput() const { return m_inputProgressive; }
    CheckBox *saveForWebInput() const { return m_inputSaveForWeb; }
    CheckBox *transparencyInput() const { return m_inputIncludeTransparency; }
    DropdownBox *pngCompressionInput() const { return m_inputPngCompression; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *closeButton() const;
    bool rowShown(int row) const;

protected slots:
    void updateLayout();

private slots:
    void setFormat(Project::Export::Format::Type format);
    void setEmbeddedColorProfile(ColorManagement::EmbeddedColorProfile colorProfile);
    void setJpegQuality(int quality);
    void setJpegProgressive(bool progessive);
    void setJpegSaveForWeb(bool saveForWeb);
    void setPngIncludeTransparency(bool include);
    void setPngCompression(Project::Export::FormatPNG::CompressionFormat format);
    void setTiffCompression(Project::Export::FormatTIFF::CompressionFormat format);
    void acceptSettings();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void buildForm();
    // Adds a row of the grid: the label and a new input of the given kind; the input's tip is the
    // label's unless one of its own is given.
    template <typename Input>
    Input *addRow(int row, const char *inputName, const char *labelName, const QString &text, const char *qaid,
                  const QString &labelTip, const QString &inputTip = QString());
    void setRowShown(int row, bool shown);
    void showRowsFor(Project::Export::Format::Type type);
    void keepColumnWidths();
    // Puts the JPEG or PNG settings of the format into their inputs.
    void showFormatSettings(Project::Export::Format *format);
    void replaceWorkingFormat(Project::Export::Format *format);

    QPointer<Project::Project> m_project;
    QPointer<Project::Export::Format> m_workingFormat;
    TabChain m_tabChain{TabChain::Visible, 2};
    DialogFrame *m_frame = nullptr;
    QGridLayout *m_grid = nullptr;
    QVector<QPair<QLabel *, QWidget *>> m_rows;
    DropdownBox *m_inputFormat = nullptr;
    IntSliderSpinBox *m_inputQuality = nullptr;
    DropdownBox *m_inputEmbeddedColorProfile = nullptr;
    CheckBox *m_inputProgressive = nullptr;
    CheckBox *m_inputSaveForWeb = nullptr;
    CheckBox *m_inputIncludeTransparency = nullptr;
    DropdownBox *m_inputPngCompression = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_applyButton = nullptr;
};
