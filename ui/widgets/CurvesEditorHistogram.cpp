/*
 * Passes its parent to Histogram and adds no behaviour of its own.
 */
#include "ui/widgets/CurvesEditorHistogram.h"

CurvesEditorHistogram::CurvesEditorHistogram(QWidget *parent)
    : Histogram(parent)
{
}

CurvesEditorHistogram::~CurvesEditorHistogram() = default;
