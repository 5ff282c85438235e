#pragma once

#include "ui/widgets/Histogram.h"

// The histogram drawn behind the curves editor's graph.
class CurvesEditorHistogram : public Histogram
{
    Q_OBJECT

public:
    explicit CurvesEditorHistogram(QWidget *parent = nullptr);
    ~CurvesEditorHistogram() override;
};
