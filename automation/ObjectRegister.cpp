/*
 * Maps decimal addresses to living objects: registerObject adds an entry, the destroyed signal
 * removes it, and one mutex guards every access to the map.
 */
#include "automation/ObjectRegister.h"

#include <QMutexLocker>

namespace {

QString objectRegisterIdOf(const QObject *object)
{
    return QString::number(reinterpret_cast<quintptr>(object));
}

} // namespace

ObjectRegister::ObjectRegister() = default;

QString ObjectRegister::registerObject(QObject *object)
{
    if (!object)
        return QString();
    const QString id = objectRegisterIdOf(object);
    QMutexLocker lock(&m_mutex);
    if (m_objects.contains(id))
        return id;
    // Reached on the first registration only, so an object described repeatedly keeps a single
    // connection.
    connect(object, &QObject::destroyed, this, &ObjectRegister::objectDeleted);
    m_objects.insert(id, object);
    return id;
}

QObject *ObjectRegister::object(const QString &id) const
{
    QMutexLocker lock(&m_mutex);
    return m_objects.value(id, nullptr);
}

void ObjectRegister::objectDeleted(QObject *object)
{
    QMutexLocker lock(&m_mutex);
    // Only the address is used; the object is already being destroyed.
    m_objects.remove(objectRegisterIdOf(object));
}
