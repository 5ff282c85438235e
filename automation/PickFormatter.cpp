/*
 * Writes a picked object and everything below it as text, depth first. handle writes the object's
 * line and properties, calls itself for the children, then lists graphics items under the mouse if
 * the parent is a graphics view.
 */
#include "automation/PickFormatter.h"

#include "automation/ObjectLocating.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QMetaProperty>
#include <QTextStream>

PickFormatter::PickFormatter()
    : m_showProperties(true)
{
}

void PickFormatter::handle(QObject *object, const QPoint &position, QTextStream &out)
{
    out << QStringLiteral("WIDGET: `%1` (pos: %2, %3)").arg(objectPathOf(object)).arg(position.x()).arg(position.y())
        << '\n';
    out.flush();
    if (m_showProperties)
        dumpProperties(object, out);
    // The position is passed on unchanged, so each child's line shows the point in the picked
    // object's coordinates.
    for (QObject *child : object->children())
        handle(child, position, out);

    auto *view = qobject_cast<QGraphicsView *>(object->parent());
    if (!view)
        return;
    for (QGraphicsItem *item : view->items()) {
        QGraphicsObject *itemObject = item->toGraphicsObject();
        if (!itemObject || !item->isUnderMouse())
            continue;
        // The item's address in decimal is the same form as the gid that Player's graphics item
        // commands take.
        out << QStringLiteral("GITEM: `%1` %2 (QObject: 1)")
                   .arg(quint64(reinterpret_cast<quintptr>(item)))
                   .arg(QString::fromLatin1(itemObject->metaObject()->className()))
            << '\n';
        out.flush();
        dumpProperties(itemObject, out);
    }
}

void dumpProperties(QObject *object, QTextStream &out)
{
    const QMetaObject *metaObject = object->metaObject();
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        // Inherited properties are included, as the index starts at 0. A value without a string
        // conversion reads as empty and is left out.
        const QString text = property.read(object).toString();
        if (text.isEmpty())
            continue;
        out << '\t' << property.name() << ": " << text << '\n';
        out.flush();
    }
}
