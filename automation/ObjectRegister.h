#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

// The object ids of one connection: an object's id is its address in decimal, handed out when a
// command describes the object and forgotten when the object is destroyed.
class ObjectRegister : public QObject
{
    Q_OBJECT

public:
    ObjectRegister();

    QString registerObject(QObject *object);
    QObject *object(const QString &id) const;

public slots:
    void objectDeleted(QObject *object);

private:
    mutable QMutex m_mutex;
    QHash<QString, QObject *> m_objects;
};
