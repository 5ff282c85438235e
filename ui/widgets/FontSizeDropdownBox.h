#pragma once

#include "ui/widgets/EditableDropdownBox.h"

// The font size field of the text panel: 17 preset sizes in points, typed sizes checked by a
// FontSizeValidator, and pixel sizes ("24px") converted with the document resolution.
class FontSizeDropdownBox : public EditableDropdownBox
{
public:
    explicit FontSizeDropdownBox(QWidget *parent = nullptr);

    void setDpi(int dpi);

protected:
    void selectNextValue() override;
    void selectPreviousValue() override;

private:
    void commitEditorText();
};
