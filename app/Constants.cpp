/*
 * Defines the shared identity strings, MIME types, file names and sizes, and two tables that turn
 * names into type numbers. These are global objects built at program start, so initialisers of
 * globals in other source files must not read them: the order between source files is not fixed.
 */
#include "app/Constants.h"

namespace App {

const QString organizationName = QStringLiteral("Tallux");
const QString organizationDomain = QStringLiteral("tallux.com");
const QString applicationId = QStringLiteral("brelvo-pro");
const QString applicationName = QStringLiteral("Brelvo Pro");
const QString applicationVersion = QStringLiteral("1.2.0");
const QString buildRevision = QStringLiteral("9ab8667");
// The leading dot is part of the value; Application::openFile strips it before comparing.
const QString documentExtension = QStringLiteral(".brelvo");

const QString layerMimeType = QStringLiteral("application/com.tallux.brelvo.layer");
const QString effectMimeType = QStringLiteral("application/com.tallux.brelvo.effect");
const QString maskMimeType = QStringLiteral("application/com.tallux.brelvo.mask");
const QString batchOutputMimeType = QStringLiteral("application/com.tallux.brelvo.batch.output");

const QColor defaultLayerColor = QColor(Qt::white);

const QString imageCacheIndexFileName = QStringLiteral("data.json");
const QString logFileName = QStringLiteral("log.txt");
const QSize projectThumbnailSize = QSize(400, 267);

// Built from applicationId on each call, so changing that id also changes the host id.
QString hostId()
{
    return QStringLiteral("com.tallux.") + applicationId;
}

} // namespace App

// The numbers are not in list order: "number" is 7 and "number-pair" 6. QHash::value() gives 0 for
// a missing name, which is the same as "invalid".
const QHash<QString, int> controlTypeIds = {
    {QStringLiteral("separator"), 1},
    {QStringLiteral("tabs"), 2},
    {QStringLiteral("checkbox"), 3},
    {QStringLiteral("dropdown"), 4},
    {QStringLiteral("number-slider"), 5},
    {QStringLiteral("number"), 7},
    {QStringLiteral("number-pair"), 6},
    {QStringLiteral("angle"), 8},
    {QStringLiteral("color-picker-well"), 9},
    {QStringLiteral("color-explorer-button"), 10},
    {QStringLiteral("gradient-editor-linear"), 11},
    {QStringLiteral("gradient-editor-radial"), 12},
    {QStringLiteral("saturation-editor"), 13},
    {QStringLiteral("tone-coloring-editor"), 14},
    {QStringLiteral("color-selector"), 15},
    {QStringLiteral("levels-editor"), 17},
    {QStringLiteral("curves-editor"), 16},
    {QStringLiteral("blend-mode"), 18},
    {QStringLiteral("opengl-view"), 20},
    {QStringLiteral("file-picker"), 21},
    {QStringLiteral("quad-editor"), 19},
    {QStringLiteral("invalid"), 0},
};

// Here 0 is a real kind, so a plain value() lookup cannot tell an unknown name from "Image Color
// Selection"; test with contains() first.
const QHash<QString, int> maskKindNames = {
    {QStringLiteral("Gradient"), 2},
    {QStringLiteral("Vector"), 4},
    {QStringLiteral("Area"), 5},
    {QStringLiteral("Image Color Selection"), 0},
    {QStringLiteral("Image Alpha"), 6},
    {QStringLiteral("Image Luminance"), 3},
    {QStringLiteral("Edge"), 1},
};
