#pragma once

#include <QColor>
#include <QHash>
#include <QSize>
#include <QString>

// Process-wide identity strings and shared constants.
namespace App {

extern const QString organizationName;
extern const QString organizationDomain;
extern const QString applicationId;
extern const QString applicationName;
extern const QString applicationVersion;
extern const QString buildRevision;
extern const QString documentExtension;

extern const QString layerMimeType;
extern const QString effectMimeType;
extern const QString maskMimeType;
extern const QString batchOutputMimeType;

extern const QColor defaultLayerColor;

extern const QString imageCacheIndexFileName;
extern const QString logFileName;
extern const QSize projectThumbnailSize;

// The host id plug-ins name in their "requiredHost" entry.
QString hostId();

} // namespace App

// "uiType" name of a plug-in property definition -> control type number.
extern const QHash<QString, int> controlTypeIds;

// Display name of a mask kind -> mask type number.
extern const QHash<QString, int> maskKindNames;
