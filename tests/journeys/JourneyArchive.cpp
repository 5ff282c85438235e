/*
 * Reads and rewrites the zip archive that holds a project. Reading starts the system's unzip for
 * one entry and hands its bytes on to the JSON parser, from which the layer states are taken.
 * Rewriting uses QuaZip instead: it loads the whole archive into memory, swaps the document's
 * bytes for the new ones, writes a second archive and then puts that in the first one's place.
 */
#include "tests/journeys/JourneyArchive.h"
#include "tests/support/TestLimits.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QProcess>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

QByteArray journeyArchiveEntry(const QString &projectPath, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), projectPath, entry});
    // A run that takes too long and one that ends with an error both give empty bytes, so callers
    // need no separate fault path.
    if (!unzip.waitForFinished(TestLimits::waitMs()) || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

QJsonObject journeySavedDocument(const QString &projectPath)
{
    return QJsonDocument::fromJson(journeyArchiveEntry(projectPath, QStringLiteral("data.json"))).object();
}

QStringList journeyLayerStates(const QJsonObject &document)
{
    QStringList states;
    for (const QJsonValue &value : document.value(QStringLiteral("layers")).toArray()) {
        const QJsonObject layer = value.toObject();
        // A layer without typeProperties yields an empty object here, and so an undefined value,
        // which becomes "-" and not 0.
        const QJsonValue item = layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("currentIndex"));
        states << QStringLiteral("%1 %2")
                      .arg(layer.value(QStringLiteral("visible")).toBool() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                      .arg(item.isUndefined() ? QStringLiteral("-") : QString::number(item.toInt()));
    }
    return states;
}

bool journeyRewriteDocument(const QString &projectPath, const QJsonObject &document)
{
    QList<QPair<QString, QByteArray>> entries;
    bool replaced = false;
    {
        // The block ends this reader's life before the file is removed further down.
        QuaZip archive(projectPath);
        if (!archive.open(QuaZip::mdUnzip))
            return false;
        for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
            // QuaZipFile opens the entry the archive currently stands on, so goToNextFile() may
            // only follow once this one is done.
            QuaZipFile entry(&archive);
            if (!entry.open(QIODevice::ReadOnly))
                return false;
            const QString name = archive.getCurrentFileName();
            const bool isDocument = name == QLatin1String("data.json");
            replaced = replaced || isDocument;
            entries.append(qMakePair(name, isDocument ? QJsonDocument(document).toJson() : entry.readAll()));
        }
    }
    // An archive without the document entry is refused before anything is written.
    if (!replaced)
        return false;
    // Written beside it and put in its place whole, so that a failed write leaves the file as it was.
    const QString written = projectPath + QStringLiteral(".rewritten");
    {
        QuaZip archive(written);
        if (!archive.open(QuaZip::mdCreate))
            return false;
        for (const auto &entry : qAsConst(entries)) {
            QuaZipFile file(&archive);
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)) || file.write(entry.second) != entry.second.size())
                return false;
            file.close();
        }
        // The zip's directory is written on closing, so errors are asked for only after it.
        archive.close();
        if (archive.getZipError() != 0)
            return false;
    }
    return QFile::remove(projectPath) && QFile::rename(written, projectPath);
}
