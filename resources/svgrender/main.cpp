// svgrender <source.svg> <output.png> <width> <height>
// Renders one vector source into a PNG of the given pixel size, scaled to fill it; the build runs it for
// every icon and cursor whose bitmap the resources carry.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream errors(stderr);
    if (arguments.size() != 5) {
        errors << "usage: svgrender <source.svg> <output.png> <width> <height>\n";
        return 2;
    }
    bool widthOk = false;
    bool heightOk = false;
    const int width = arguments.at(3).toInt(&widthOk);
    const int height = arguments.at(4).toInt(&heightOk);
    if (!widthOk || !heightOk || width <= 0 || height <= 0) {
        errors << "svgrender: invalid size " << arguments.at(3) << " x " << arguments.at(4) << "\n";
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        errors << "svgrender: cannot read " << arguments.at(1) << "\n";
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    if (!image.save(arguments.at(2), "PNG")) {
        errors << "svgrender: cannot write " << arguments.at(2) << "\n";
        return 1;
    }
    return 0;
}
