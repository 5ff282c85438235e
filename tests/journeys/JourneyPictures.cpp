/*
 * Makes test pictures and measures what other pictures show. The two makers draw known colours,
 * which the middle colour and the near test then check with some tolerance. The placeholder check
 * and the ink search work alike: they first find the box of pixels near a known colour, then judge
 * what lies inside that box. The ink's place is converted to canvas pixels, so results from
 * pictures of different scales can be compared.
 */
#include "tests/journeys/JourneyPictures.h"

#include <QColor>
#include <QPainter>
#include <QRandomGenerator>
#include <QRect>

#include <cstdlib>

// The program's placeholder pictures, compiled into the project library.
static void journeyPicturesInitResources()
{
    // Resources in a static library may be left out unless something refers to them, and the macro
    // has to be used outside any namespace, hence this plain function.
    Q_INIT_RESOURCE(AssetPlaceholders);
}

// With odd sizes the right and lower quarters take the spare pixel: a width of 5 splits into 2 and
// 3, so no pixel stays unpainted.
QImage journeyQuarteredPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, halfWidth, halfHeight, QColor(200, 40, 40));
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, QColor(40, 180, 60));
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, QColor(30, 60, 210));
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight, QColor(230, 220, 40));
    return image;
}

QImage journeyGrainyPicture(const QSize &size, const QColor &colour, quint32 seed)
{
    QRandomGenerator grain(seed);
    QImage picture(size, QImage::Format_RGB32);
    // The upper bound is exclusive, so the shift runs from -24 to 24. Clamping keeps a channel in
    // range: 250 shifted by 20 becomes 255.
    const auto jitter = [&grain](int value) { return qBound(0, value + grain.bounded(-24, 25), 255); };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(jitter(colour.red()), jitter(colour.green()), jitter(colour.blue())));
    }
    return picture;
}

QColor journeyMiddleColour(const QImage &image)
{
    // For a width of 200 this starts at 90 and is 20 wide, and the loops take every fourth pixel:
    // 90, 94, 98, 102 and 106.
    const QRect middle(image.width() * 9 / 20, image.height() * 9 / 20, qMax(1, image.width() / 10), qMax(1, image.height() / 10));
    qint64 sums[3] = {0, 0, 0};
    qint64 count = 0;
    for (int y = middle.top(); y <= middle.bottom(); y += 4) {
        for (int x = middle.left(); x <= middle.right(); x += 4) {
            const QRgb pixel = image.pixel(x, y);
            sums[0] += qRed(pixel);
            sums[1] += qGreen(pixel);
            sums[2] += qBlue(pixel);
            ++count;
        }
    }
    if (count == 0)
        return QColor();
    return QColor(int(sums[0] / count), int(sums[1] / count), int(sums[2] / count));
}

// An invalid actual colour never counts as near, whatever the tolerance.
bool journeyColoursNear(const QColor &actual, const QColor &expected, int tolerance)
{
    return actual.isValid() && std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QImage journeyMissingPlaceholder()
{
    journeyPicturesInitResources();
    return QImage(QStringLiteral(":/missing-media.png")).convertToFormat(QImage::Format_ARGB32);
}

QImage journeyUnsupportedPlaceholder()
{
    journeyPicturesInitResources();
    return QImage(QStringLiteral(":/unsupported-media.png")).convertToFormat(QImage::Format_ARGB32);
}

// The ground colour is taken from the placeholder near its corner, at 2,2. The box spans all
// pixels of the image near that colour, so a stray pixel of the same colour elsewhere would widen
// it and raise the difference.
QString journeyPlaceholderMismatch(const QImage &shown, const QImage &placeholder)
{
    if (shown.isNull())
        return QStringLiteral("no picture");
    const QImage image = shown.convertToFormat(QImage::Format_ARGB32);
    const QColor ground = placeholder.pixelColor(2, 2);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (journeyColoursNear(image.pixelColor(x, y), ground, 3))
                box |= QRect(x, y, 1, 1);
        }
    }
    // A few pixels that match by chance do not make a placeholder: the box must be at least 40
    // pixels on both sides.
    if (box.width() < 40 || box.height() < 40)
        return QStringLiteral("no area in the placeholder's colour %1; the middle shows %2")
            .arg(ground.name(), image.pixelColor(image.width() / 2, image.height() / 2).name());
    const QImage expected = placeholder.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage part = image.copy(box);
    qint64 difference = 0;
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            const QRgb a = part.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    // Scaled by another filter than this one, the ring's and the words' edges differ a little.
    const double mean = double(difference) / (3.0 * box.width() * box.height());
    return mean < 6.0 ? QString()
                      : QStringLiteral("a %1 x %2 area that differs from the placeholder by %3 levels on average")
                            .arg(box.width()).arg(box.height()).arg(mean, 0, 'f', 1);
}

QString JourneyInkOnCanvas::describe() const
{
    return isEmpty() ? QStringLiteral("no text on a canvas")
                     : QStringLiteral("text over %1,%2 to %3,%4 of the canvas")
                           .arg(qRound(box.left())).arg(qRound(box.top())).arg(qRound(box.right())).arg(qRound(box.bottom()));
}

bool JourneyInkOnCanvas::near(const JourneyInkOnCanvas &other) const
{
    // Two picture pixels are turned into canvas pixels for both pictures. With scales of 0.5 and
    // 1.0 this allows 4 + 2 = 6 canvas pixels.
    const double tolerance = 2.0 / scale + 2.0 / other.scale;
    return !isEmpty() && !other.isEmpty() && std::abs(box.left() - other.box.left()) <= tolerance
           && std::abs(box.top() - other.box.top()) <= tolerance && std::abs(box.right() - other.box.right()) <= tolerance
           && std::abs(box.bottom() - other.box.bottom()) <= tolerance;
}

JourneyInkOnCanvas journeyInkOnCanvas(const QImage &picture, const QColor &canvasColour, const QSize &canvasSize)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const auto canvasAt = [&image, &canvasColour](int x, int y) {
        const QColor colour = image.pixelColor(x, y);
        return std::abs(colour.red() - canvasColour.red()) <= 24 && std::abs(colour.green() - canvasColour.green()) <= 24
               && std::abs(colour.blue() - canvasColour.blue()) <= 24;
    };
    QRect canvas;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (canvasAt(x, y))
                canvas |= QRect(x, y, 1, 1);
        }
    }
    // Too little canvas to measure returns a scale of 0, while a canvas without ink returns its
    // real scale and an empty box.
    if (canvas.width() < 20 || canvas.height() < 20)
        return JourneyInkOnCanvas();
    QRect ink;
    for (int y = canvas.top(); y <= canvas.bottom(); ++y) {
        for (int x = canvas.left(); x <= canvas.right(); ++x) {
            // For a canvas red of 55 the limit is 155, so only pixels with more red than that
            // count as ink.
            if (image.pixelColor(x, y).red() > (canvasColour.red() + 255) / 2)
                ink |= QRect(x, y, 1, 1);
        }
    }
    JourneyInkOnCanvas found;
    found.scale = double(canvas.width()) / canvasSize.width();
    if (ink.isEmpty())
        return found;
    const double scaleY = double(canvas.height()) / canvasSize.height();
    // The canvas's own offset is taken off before scaling. With the canvas at 50, ink at 150 and a
    // scale of 0.5, the left edge is 200.
    found.box = QRectF((ink.left() - canvas.left()) / found.scale, (ink.top() - canvas.top()) / scaleY,
                       ink.width() / found.scale, ink.height() / scaleY);
    return found;
}
