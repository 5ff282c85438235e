#pragma once

#include "ui/widgets/DropdownBox.h"

// A dropdown whose menu shows a disabled help line under each option.
class DropdownBoxInlineHelp : public DropdownBox
{
    Q_OBJECT

public:
    explicit DropdownBoxInlineHelp(QWidget *parent = nullptr);

    using DropdownBox::addOption;
    void addOption(const QVariant &value, const QString &text, const QString &helpText);
};
