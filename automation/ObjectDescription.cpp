/*
 * Builds the maps that describe objects in replies from Qt's meta-object data.
 * describeWidgetTree() goes down through the child widgets and has describeObject() fill each
 * node, which in turn calls collectProperties() when properties are wanted.
 */
#include "automation/ObjectDescription.h"

#include "automation/ObjectLocating.h"
#include "automation/ObjectRegister.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QWidget>

QStringList classNamesOf(const QMetaObject *metaObject)
{
    QStringList classes;
    for (const QMetaObject *level = metaObject; level; level = level->superClass()) {
        const QString name = QString::fromLatin1(level->className());
        // A name shared by two levels is listed once, at its most derived place.
        if (!classes.contains(name))
            classes.append(name);
    }
    return classes;
}

void describeObject(QObject *object, QtJson::JsonObject &map, bool withProperties)
{
    map.insert(QStringLiteral("path"), objectPathOf(object));
    map.insert(QStringLiteral("classes"), classNamesOf(object->metaObject()));
    if (withProperties) {
        QtJson::JsonObject properties;
        collectProperties(object, properties);
        map.insert(QStringLiteral("properties"), properties);
    }
}

void collectProperties(QObject *object, QtJson::JsonObject &map)
{
    const QMetaObject *metaObject = object->metaObject();
    // Counting from 0 takes in inherited properties; dynamic ones are not part of the meta-object
    // and stay out.
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        const char *name = metaObject->property(i).name();
        const QVariant value = object->property(name);
        bool expressible = false;
        // Serialized only to see whether it works. One value that cannot be written would make the
        // whole reply fail in JsonClient::sendReply() and close the connection.
        QtJson::serialize(value, &expressible);
        if (expressible)
            map.insert(QString::fromLatin1(name), value);
    }
}

void describeWidgetTree(QWidget *widget, QtJson::JsonObject &siblings, bool withProperties,
                        ObjectRegister *objectRegister)
{
    QtJson::JsonObject node;
    describeObject(widget, node, withProperties);
    QtJson::JsonObject children;
    for (QObject *child : widget->children())
        if (child->isWidgetType())
            describeWidgetTree(static_cast<QWidget *>(child), children, withProperties, objectRegister);
    // Inserted after the recursion because the node stores a copy; children added later would not
    // show up in it.
    node.insert(QStringLiteral("children"), children);
    node.insert(QStringLiteral("oid"), objectRegister->registerObject(widget));
    siblings.insert(escapedPathSegmentOf(widget), node);
}
