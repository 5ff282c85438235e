#pragma once

#include "ui/widgets/HueSpectrumBoard.h"

// The hue spectrum with the zero-amount line behind the tone colouring handles.
class ToneColoringBoard : public HueSpectrumBoard
{
protected:
    void paintOverHues(QPainter *painter, double width, double height) const override;
};
