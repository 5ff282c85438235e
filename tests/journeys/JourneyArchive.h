#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a project file holds, read from its archive with the system's unzip, apart from the program; and a
// document put in its place, as another machine's program would have written it.

// The entry's bytes; empty when the file or the entry is missing.
QByteArray journeyArchiveEntry(const QString &projectPath, const QString &entry);
// The document ("data.json").
QJsonObject journeySavedDocument(const QString &projectPath);
// Each layer of a document in its order there, as its visibility and current item ("shown 0", "hidden 2";
// "shown -" for a layer without items).
QStringList journeyLayerStates(const QJsonObject &document);
// Writes the document as the archive's "data.json", keeping its other entries; false when it could not.
bool journeyRewriteDocument(const QString &projectPath, const QJsonObject &document);
