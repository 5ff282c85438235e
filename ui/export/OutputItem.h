/*
 * Declares the form row that edits one batch output of a project. OutputList makes one such row
 * per output and reads the output back through it for copying, deleting, dragging and reordering.
 * The project and the output are held by guarded pointers, so a row may outlive either, and code
 * that goes through it must expect null. Form rows are addressed by an integer index shared by
 * rowLabel(), rowShown() and setRowShown().
 */
#pragma once

#include "project/export/BatchOutput.h"
#include "project/export/Destination.h"
#include "project/export/Format.h"
#include "ui/widgets/TabChain.h"
#include "ui/widgets/WidgetListItem.h"

#include <QPointer>
#include <QVector>

// Pointers need no more than these declarations. Code that calls into a control returned by an
// accessor must include that control's own header.
class CheckBox;
class DirectorySelector;
class DropdownBox;
class DropdownBoxInlineHelp;
class IntSliderSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRegExpValidator;
class SpinBox;
class ToggleButton;

namespace Project {
class Project;
}

// The editor row of one batch output: collapse toggle and name in its header, the format and its
// settings, colour profile, folder, file-name pattern and size rule below. Every edit but the
// collapse state is an undo command; the row redraws itself whenever the output changes.
class OutputItem : public WidgetListItem
{
    Q_OBJECT

public:
    OutputItem(Project::Project *project, Project::Export::BatchOutput *output, QWidget *parent = nullptr);
    ~OutputItem() override;

    // Returning true keeps the event from the watched object, while false lets it through.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // OutputList compares this with the id at the front of dragged data to recognise a row it
    // already holds.
    QUuid uuid() const override;
    // Gives null once the output has been destroyed, so callers test it before use.
    Project::Export::BatchOutput *output() const { return m_output; }

    // The editor's controls, for the list and for tests that drive them.
    QLineEdit *nameField() const { return m_outputName; }
    ToggleButton *toggleButton() const { return m_toggleButton; }
    QWidget *contentsWidget() const { return m_outputContent; }
    DropdownBox *formatInput() const { return m_inputFormat; }
    IntSliderSpinBox *qualityInput() const { return m_inputQuality; }
    DropdownBox *colorProfileInput() const { return m_inputEmbedColorProfile; }
    CheckBox *progressiveInput() const { return m_inputProgressive; }
    CheckBox *saveForWebInput() const { return m_inputSaveForWeb; }
    CheckBox *transparencyInput() const { return m_inputIncludeTransparency; }
    DropdownBox *pngCompressionInput() const { return m_inputPngCompression; }
    DirectorySelector *directoryInput() const { return m_inputDirectory; }
    DropdownBoxInlineHelp *filenameInput() const { return m_inputFilename; }
    DropdownBox *sizeModeInput() const { return m_inputSize; }
    SpinBox *widthInput() const { return m_inputSizeWidth; }
    SpinBox *heightInput() const { return m_inputSizeHeight; }
    // QVector::at() neither grows the vector nor tolerates a bad index, so the row must already
    // exist in m_rows.
    QLabel *rowLabel(int row) const { return m_rows.at(row).label; }
    bool rowShown(int row) const;
    // Whether the batch the file-name previews stand for runs over the content variations (else over
    // the custom export list).
    void setContentVariations(bool contentVariations);

public slots:
    void updateFields();
    void setName(const QString &name);
    bool validateName();
    void setFormat(int format);
    void setEmbeddedColorProfile(int colorProfile);
    void setJpegQuality(int quality);
    void setJpegEmbedColorProfile(bool embed);
    void setJpegProgressive(bool progressive);
    void setJpegSaveForWeb(bool saveForWeb);
    void setPngIncludeTransparency(bool include);
    void setPngCompression(int format);
    void setTiffCompression(int format);
    void setDestination(int destinationType);
    void setLocalDirectory(const QString &dir);
    void setFilenamePattern(const QString &pattern);
    void setSizeMode(int sizeMode);
    void setSizeWidth(int width);
    void setSizeHeight(int height);
    void startEditingName();
    void stopEditingName(bool accept);
    void updateLayout();
    void updateFilenamePreviews();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Qt calls this with true for Tab and false for Shift+Tab, and the result tells it whether
    // focus moved.
    bool focusNextPrevChild(bool next) override;

private:
    // Pairs a label with its control so that one index reaches both. A default entry holds two
    // nulls.
    struct Row
    {
        QLabel *label = nullptr;
        QWidget *control = nullptr;
    };

    void buildForm();
    QLabel *addRow(int row, const QString &objectName, const QString &text, QWidget *control, const QString &tooltip);
    void setRowShown(int row, bool shown);
    // The property is passed as text, so the compiler cannot catch a misspelt or renamed one.
    void push(QObject *target, const char *property, const QVariant &value, bool closing);
    Project::Export::Format *formatOfType(int type) const;
    Project::Export::Destination *localDestination() const;
    void resetFromLabel(QObject *label);
    void showStoredPattern(const QString &pattern);
    void showStoredProfile(int profile);

    QPointer<Project::Project> m_project;
    // QPointer clears itself when the output is deleted, whereas a plain pointer would dangle.
    QPointer<Project::Export::BatchOutput> m_output;
    // OutputList overwrites this default as soon as it has made the row.
    bool m_contentVariations = true;
    TabChain m_tabChain{TabChain::VisibleAndEnabled, 2, TabChain::HandOn};
    QRegExpValidator *m_nameValidator = nullptr;

    // The widget pointers start as null, so an accessor used before its control is built returns
    // null.
    QWidget *m_header = nullptr;
    ToggleButton *m_toggleButton = nullptr;
    QLineEdit *m_outputName = nullptr;
    QWidget *m_outputContent = nullptr;
    QGridLayout *m_grid = nullptr;
    DropdownBox *m_inputFormat = nullptr;
    IntSliderSpinBox *m_inputQuality = nullptr;
    DropdownBox *m_inputEmbedColorProfile = nullptr;
    CheckBox *m_inputProgressive = nullptr;
    CheckBox *m_inputSaveForWeb = nullptr;
    CheckBox *m_inputIncludeTransparency = nullptr;
    DropdownBox *m_inputPngCompression = nullptr;
    DirectorySelector *m_inputDirectory = nullptr;
    DropdownBoxInlineHelp *m_inputFilename = nullptr;
    DropdownBox *m_inputSize = nullptr;
    SpinBox *m_inputSizeWidth = nullptr;
    SpinBox *m_inputSizeHeight = nullptr;
    QVector<Row> m_rows;
};
