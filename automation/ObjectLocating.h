#pragma once

#include <QString>

class QGraphicsItem;
class QGraphicsView;
class QObject;

// Naming and finding objects for automation clients. Paths are the "::"-joined segments of an
// object and its parents, a segment being the object name (or class name) with "-N" for the
// N-th earlier sibling of the same name. Call these on the GUI thread.

QString objectNameOrClass(QObject *object);
QString pathSegmentOf(QObject *object);
QString escapedPathSegmentOf(QObject *object);
QString objectPathOf(QObject *object);
QObject *findObjectByPath(const QString &path);
// A null root searches every top-level widget. A match among the root's direct children wins
// over a deeper one; the root itself is never matched.
QObject *findObjectByQaid(const QString &qaid, QObject *root);
// The item when it is one of the view's items, otherwise null; never dereferences the item.
QGraphicsItem *graphicsItemInView(QGraphicsView *view, QGraphicsItem *item);
