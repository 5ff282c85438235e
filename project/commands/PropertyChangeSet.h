#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QObject;

namespace Project {
namespace Commands {

// The Qt properties a multi-property command sets together, each with the value it had before and
// the value it gets.
class PropertyChangeSet
{
public:
    // Reads the current values of newValues' keys from object.
    PropertyChangeSet(const QObject *object, const QVariantMap &newValues);

    // Sets the new values (or the old ones) on object, in name order.
    void apply(QObject *object, bool useNew) const;
    // The names whose new value differs from the old one.
    QStringList changedNames() const;
    // For merging: other touches the same properties; then its new values replace these.
    bool sameNames(const PropertyChangeSet &other) const;
    void takeNewValues(const PropertyChangeSet &other);

private:
    struct Entry
    {
        QString name;
        QVariant oldValue;
        QVariant newValue;
    };

    QList<Entry> m_entries;
};

} // namespace Commands
} // namespace Project
