/*
 * Declares a property panel whose outside callers hand it a project and a text layer, and whose
 * slots take the new value of a single typography or text box control. The widget members are raw
 * pointers to forward-declared classes, so including this header does not pull in the widget
 * headers; a source file that creates or calls those widgets has to include them itself.
 */
#pragma once

#include "ui/panels/LayerPropertyPanel.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QVector2D>

class ColorPickerWell;
class DoubleSpinBox;
class DropdownBox;
class FontDropdownBox;
class FontSizeDropdownBox;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class SpinBox;

namespace Project {
// The class shares its name with the namespace, so code outside the namespace has to write
// Project::Project; plain Project names the namespace.
class Project;
class TextLayer;
}

// The side panel that edits the typography and the text box of the selected text layer. Every edit
// is an undo command on the project's stack; the panel follows the layer's state.
class TextControls : public LayerPropertyPanel
{
    Q_OBJECT

public:
    explicit TextControls(QWidget *parent = nullptr);
    ~TextControls() override;

    bool hasDefaultProperties() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void setProject(Project::Project *newProject);
    void updateSelectedLayer(Project::TextLayer *newLayer);
    void updateLayerProperties();
    void resetProperties();

protected slots:
    void updateFontFamilies();
    void updateFontVariants(const QString &family);
    void fontFamilyChanged(const QString &newFamily);
    void fontVariantChanged(const QString &newVariant);
    void fontSizeChanged(double newSize);
    void fontStyleChanged(int fontStyleToggle);
    void fontCapitalisationChanged(int capitalisationMode);
    void fontLetterSpacingChanged(int newPercentage);
    void fontLineSpacingChanged(int newPercentage);
    void horizontalAlignmentChanged(int newAlignment);
    void verticalAlignmentChanged(int newAlignment);
    void textBoxSizeModeChanged(bool newSizeRestricted);
    // One vector carries both width and height, so a change in either size box has to be joined
    // with the other side's value.
    void textBoxSizeChanged(const QVector2D &newSize);
    void updateLayout();

private:
    void buildForm();
    void connectControls();
    void pushProperty(const char *property, const QVariant &value, bool closing);
    bool hasLayer() const;
    QPushButton *makeFormatButton(QWidget *parent, const char *name, const QString &iconBase, const QString &toolTip);

    // Turns null by itself when the layer is destroyed, so a layer deleted elsewhere leaves no
    // dangling pointer. Code that uses it has to test it on entry, since the layer may go between
    // two calls.
    QPointer<Project::TextLayer> m_layer;

    // The layout and widget pointers start as null and are usable once the form has been built.
    QHBoxLayout *m_familyRow = nullptr;
    QHBoxLayout *m_sizeRow = nullptr;
    QHBoxLayout *m_formatRow = nullptr;
    FontDropdownBox *m_fontFamily = nullptr;
    DropdownBox *m_fontVariant = nullptr;
    ColorPickerWell *m_fontColor = nullptr;
    FontSizeDropdownBox *m_fontSize = nullptr;
    SpinBox *m_letterSpacing = nullptr;
    SpinBox *m_lineSpacing = nullptr;
    QPushButton *m_alignLeft = nullptr;
    QPushButton *m_alignCenter = nullptr;
    QPushButton *m_alignRight = nullptr;
    QPushButton *m_strikethrough = nullptr;
    QPushButton *m_underline = nullptr;
    QPushButton *m_uppercase = nullptr;
    QPushButton *m_lowercase = nullptr;
    QPushButton *m_smallCaps = nullptr;
    QPushButton *m_capitalize = nullptr;
    QGridLayout *m_sizingLayout = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QPushButton *m_fontAuto = nullptr;
    QPushButton *m_fontFixed = nullptr;
    DoubleSpinBox *m_boxWidth = nullptr;
    DoubleSpinBox *m_boxHeight = nullptr;
    QPushButton *m_alignBottom = nullptr;
    QPushButton *m_alignMiddle = nullptr;
    QPushButton *m_alignTop = nullptr;
    QButtonGroup *m_hAlignButtons = nullptr;
    QButtonGroup *m_capitalisationButtons = nullptr;
    QButtonGroup *m_vAlignButtons = nullptr;
};
