#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace TestSupport {

// Where text is drawn in an area of a grab: the first column whose pixels differ clearly from the
// background (-1 when none does), and the grey of the darkest such pixel, the pen's own colour in the
// middle of a stroke.
struct TextInk
{
    int left = -1;
    int darkestGray = 255;
};

inline TextInk textInkIn(const QImage &image, const QRect &area, const QColor &background)
{
    TextInk ink;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - background.red()) <= 24 && std::abs(pixel.green() - background.green()) <= 24
                && std::abs(pixel.blue() - background.blue()) <= 24)
                continue;
            if (ink.left < 0)
                ink.left = x;
            ink.darkestGray = std::min(ink.darkestGray, qGray(pixel.rgb()));
        }
    }
    return ink;
}

} // namespace TestSupport
