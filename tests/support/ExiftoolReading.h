#pragma once

#include "tests/support/TestLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

// A file's metadata as exiftool, the reader that knows every container's tags, writes and reads it.
namespace ExiftoolReading {

// Runs exiftool with the arguments: whether it ran and succeeded.
inline bool run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    return process.waitForFinished(TestLimits::waitMs()) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// Every tag exiftool reads from the file, by group and name; with "-n" (the default), numbers as numbers.
inline QJsonObject tags(const QString &path, const QStringList &options = {QStringLiteral("-n")})
{
    QProcess process;
    process.start(QStringLiteral("exiftool"),
                  QStringList{QStringLiteral("-j"), QStringLiteral("-G1")} + options + QStringList{path});
    process.waitForFinished(TestLimits::waitMs());
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().first().toObject();
}

// The texts of a tag that holds one or several; none when the file has no such tag.
inline QStringList texts(const QJsonValue &value)
{
    QStringList texts;
    if (value.isArray()) {
        for (const QJsonValue &entry : value.toArray())
            texts.append(entry.toString());
    } else if (!value.isUndefined()) {
        texts.append(value.toVariant().toString());
    }
    return texts;
}

} // namespace ExiftoolReading
