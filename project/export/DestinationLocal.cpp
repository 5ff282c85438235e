#include "project/export/DestinationLocal.h"

#include <QStandardPaths>

namespace Project {
namespace Export {

DestinationLocal::DestinationLocal(QObject *parent)
    : Destination(parent)
    , m_directory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
}

void DestinationLocal::setDirectory(const QString &directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    emit stateChanged();
}

QJsonObject DestinationLocal::toJson() const
{
    QJsonObject object = Destination::toJson();
    object.insert(QStringLiteral("directory"), m_directory);
    return object;
}

void DestinationLocal::fromJson(const QJsonObject &object)
{
    // An empty folder is kept as it is: the batch driver refuses it rather than guessing one.
    m_directory = object.value(QStringLiteral("directory")).toString();
}

} // namespace Export
} // namespace Project
