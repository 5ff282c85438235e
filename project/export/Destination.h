#pragma once

#include <QJsonObject>
#include <QObject>

namespace Project {
namespace Export {

// Where exported images go: a folder or a printer.
class Destination : public QObject
{
    Q_OBJECT

public:
    enum Type { Local = 0, Print = 1 };
    Q_ENUM(Type)

    explicit Destination(QObject *parent = nullptr);

    static QString typeKey(Type type);

public slots:
    virtual Type type() const = 0;
    // Writes "type"; the subclasses add their own keys.
    virtual QJsonObject toJson() const;
    virtual void fromJson(const QJsonObject &object) = 0;

signals:
    void stateChanged();
};

} // namespace Export
} // namespace Project

using ProjectExportDestinationPtr = Project::Export::Destination *;
