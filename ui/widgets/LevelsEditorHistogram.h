#pragma once

#include "ui/widgets/Histogram.h"

// The effect's histogram behind the levels editor's handles; styled by its own class name.
class LevelsEditorHistogram : public Histogram
{
    Q_OBJECT

public:
    using Histogram::Histogram;
};
