#include "render/RenderPlaceholder.h"

#include <QFileInfo>

QString RenderPlaceholder::note() const
{
    // One arg call fills all three places, so a "%2" inside a file name stays literal.
    return QStringLiteral("The image \"%1\" of layer \"%2\" %3; a placeholder stands in for it.")
        .arg(QFileInfo(picture).fileName(), layer,
             missing ? QStringLiteral("is missing") : QStringLiteral("could not be read"));
}
