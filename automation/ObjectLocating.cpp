/*
 * Gives objects textual paths and finds objects by path or by their "qaid" property.
 * objectPathOf() joins one escaped segment per level from the root down, and findObjectByPath()
 * compares such segments, computed afresh, at each level. A path therefore holds only while names
 * and the order of siblings stay the same.
 */
#include "automation/ObjectLocating.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

QString objectNameOrClass(QObject *object)
{
    const QString name = object->objectName();
    return name.isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : name;
}

QString pathSegmentOf(QObject *object)
{
    const QString name = objectNameOrClass(object);
    QObject *parent = object->parent();
    if (!parent)
        return name;
    // Counts same-named siblings before this one: three unnamed QLabel children become "QLabel",
    // "QLabel-1" and "QLabel-2".
    int earlier = 0;
    for (QObject *sibling : parent->children()) {
        if (sibling == object)
            break;
        if (objectNameOrClass(sibling) == name)
            ++earlier;
    }
    return earlier == 0 ? name : QStringLiteral("%1-%2").arg(name).arg(earlier);
}

QString escapedPathSegmentOf(QObject *object)
{
    // Keeps a class name such as "ns::Panel" in one piece, as "ns:_:Panel", when the path is split
    // at "::".
    return pathSegmentOf(object).replace(QStringLiteral("::"), QStringLiteral(":_:"));
}

QString objectPathOf(QObject *object)
{
    QStringList segments;
    for (QObject *level = object; level; level = level->parent())
        segments.prepend(escapedPathSegmentOf(level));
    return segments.join(QStringLiteral("::"));
}

QObject *findObjectByPath(const QString &path)
{
    QStringList parts = path.split(QStringLiteral("::"));
    const QString segment = parts.takeLast();
    if (parts.isEmpty()) {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (escapedPathSegmentOf(widget) == segment)
                return widget;
        return nullptr;
    }
    // Resolves the front part first: "a::b::c" looks up "a::b", which looks up "a" among the
    // top-level widgets.
    QObject *parent = findObjectByPath(parts.join(QStringLiteral("::")));
    if (!parent)
        return nullptr;
    for (QObject *child : parent->children())
        if (escapedPathSegmentOf(child) == segment)
            return child;
    return nullptr;
}

QObject *findObjectByQaid(const QString &qaid, QObject *root)
{
    QList<QObject *> candidates;
    if (root) {
        candidates = root->children();
    } else {
        for (QWidget *widget : QApplication::topLevelWidgets())
            candidates.append(widget);
    }
    // A whole level is tested before any descent, so a direct child wins over a deeper match. The
    // root itself is not tested.
    for (QObject *candidate : candidates) {
        const QVariant value = candidate->property("qaid");
        if (value.isValid() && !value.isNull() && value.toString() == qaid)
            return candidate;
    }
    for (QObject *candidate : candidates)
        if (QObject *found = findObjectByQaid(qaid, candidate))
            return found;
    return nullptr;
}

QGraphicsItem *graphicsItemInView(QGraphicsView *view, QGraphicsItem *item)
{
    // The item pointer is only compared, not read, so it may point to an item that is already
    // deleted.
    return view->items().contains(item) ? item : nullptr;
}
