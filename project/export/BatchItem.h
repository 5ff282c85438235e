#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

namespace Project {

class Layer;
class Project;

namespace Export {

// One layer of an export item: the layer and, for image and text layers, the item it shows.
struct BatchItemEntry
{
    QPointer<Layer> layer;
    // Null for solid and adjustment layers.
    QUuid itemId;
};

// One named picture variation of the project: which content each taking-part layer shows.
class BatchItem : public QObject
{
    Q_OBJECT

public:
    explicit BatchItem(QObject *parent = nullptr);
    // Captures what every visible layer shows now, bottom layer first.
    BatchItem(const QList<Layer *> &layers, const QString &name, QObject *parent = nullptr);
    BatchItem(const QList<BatchItemEntry> &entries, const QString &name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QList<BatchItemEntry> entries() const { return m_entries; }
    bool containsLayer(const Layer *layer) const;
    // One line per entry; entries whose layer is gone are left out.
    QString displayName(const QString &separator) const;

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &object, const Project *project);

signals:
    void nameChanged();

private:
    QList<BatchItemEntry> m_entries;
    QString m_name;
};

} // namespace Export
} // namespace Project
