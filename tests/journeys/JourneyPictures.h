#pragma once

#include <QImage>
#include <QSize>

// Four flat quarters (red, green, blue, yellow from the top left), so that a scaled, placed or converted
// copy still shows each colour at its quarter's centre.
QImage journeyQuarteredPicture(const QSize &size);
