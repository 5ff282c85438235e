#pragma once

#include <QPixmap>
#include <QSize>

class QString;

// The image at path for a display of the given device pixel ratio: above 1, the largest rendition
// "name@<n>x.ext" beside it up to the ratio rounded up and maximumScale ("@2x" for the program's own
// images), else the image itself. The pixmap's device pixel ratio is that n, so it is drawn at the
// image's own size in logical pixels, sharp on a high-density screen. An image that does not load
// gives a null pixmap and a logged warning.
QPixmap highDpiPixmap(const QString &path, qreal devicePixelRatio, qreal maximumScale = 2.0);

// The size a pixmap covers when drawn, in logical pixels (rounded down).
QSize logicalSize(const QPixmap &pixmap);
