#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the program builder needs to build one program and write it into the binary cache: the
// device to build for (its name and driver, as the cache keys them), the build options, the
// sources in the order they are compiled and the cache file to write. It travels to the builder
// process on that process's standard input.
struct CLProgramBuildRequest
{
    QByteArray deviceKey;
    QByteArray options;
    QList<QByteArray> sources;
    QString cacheFilePath;

    QByteArray toBytes() const;
    // False when the bytes are not a whole request.
    static bool fromBytes(const QByteArray &bytes, CLProgramBuildRequest *request);
};
