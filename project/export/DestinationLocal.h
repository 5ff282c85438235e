/*
 * Holds the folder for exported files, which starts as the user's documents folder; the setter
 * announces a change, loading does not.
 */
#pragma once

#include "project/export/Destination.h"

namespace Project {
namespace Export {

// Exported files are written into a folder.
class DestinationLocal : public Destination
{
    Q_OBJECT
    Q_PROPERTY(QString directory READ directory WRITE setDirectory NOTIFY stateChanged)

public:
    explicit DestinationLocal(QObject *parent = nullptr);

    QString directory() const { return m_directory; }
    void setDirectory(const QString &directory);

    Type type() const override { return Local; }
    QJsonObject toJson() const override;
    // A missing "directory" leaves the folder empty; the documents folder does not come back.
    void fromJson(const QJsonObject &object) override;

private:
    QString m_directory;
};

} // namespace Export
} // namespace Project
