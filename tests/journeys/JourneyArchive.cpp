#include "tests/journeys/JourneyArchive.h"
#include "tests/support/TestLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

QByteArray journeyArchiveEntry(const QString &projectPath, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), projectPath, entry});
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
        const QJsonValue item = layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("currentIndex"));
        states << QStringLiteral("%1 %2")
                      .arg(layer.value(QStringLiteral("visible")).toBool() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                      .arg(item.isUndefined() ? QStringLiteral("-") : QString::number(item.toInt()));
    }
    return states;
}
