#pragma once

#include "ui/widgets/DropdownBox.h"

// A dropdown pre-filled with the 21 layer blend modes, grouped as painters know them.
class BlendModePicker : public DropdownBox
{
public:
    explicit BlendModePicker(QWidget *parent = nullptr);
};
