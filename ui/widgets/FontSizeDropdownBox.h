#pragma once

#include "ui/widgets/EditableDropdownBox.h"

// The font size field of the text panel: 17 preset sizes in points, typed sizes checked by a
// FontSizeValidator, and pixel sizes ("24px") converted with the document resolution.
class FontSizeDropdownBox : public EditableDropdownBox
{
public:
    explicit FontSizeDropdownBox(QWidget *parent = nullptr);

    void setDpi(int dpi);

    void setCurrentValue(const QVariant &value) override;

protected:
    void selectNextValue() override;
    void selectPreviousValue() override;

private:
    void commitEditorText();

    // Whether the user typed in the editor since it last showed a value.
    bool m_sizeTyped = false;
};
