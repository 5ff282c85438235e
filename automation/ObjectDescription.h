#pragma once

#include "automation/QtJson.h"

#include <QStringList>

class ObjectRegister;
class QObject;
class QWidget;
struct QMetaObject;

// The descriptions of objects that automation replies carry. Call these on the GUI thread.

// Adds "path", "classes" (most derived first, ending with QObject) and, when asked, "properties".
void describeObject(QObject *object, QtJson::JsonObject &map, bool withProperties);
// Adds each declared property that the reply writer can express; the others are left out.
void collectProperties(QObject *object, QtJson::JsonObject &map);
// Adds the widget's node, with its child widgets under "children", to siblings under the
// widget's escaped path segment; registers every widget on the way.
void describeWidgetTree(QWidget *widget, QtJson::JsonObject &siblings, bool withProperties,
                        ObjectRegister *objectRegister);
// The class names of a meta-object and its bases, most derived first.
QStringList classNamesOf(const QMetaObject *metaObject);
