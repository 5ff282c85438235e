#pragma once

#include "automation/PickHandler.h"

// Writes the picked object's path and properties, the same for every object below it, and the
// graphics items under the mouse when the object is a graphics view's viewport.
class PickFormatter : public PickHandler
{
public:
    PickFormatter();
    void handle(QObject *object, const QPoint &position, QTextStream &out) override;

private:
    bool m_showProperties;
};

// One line per property with a text form: a tab, the name, ": " and the value.
void dumpProperties(QObject *object, QTextStream &out);
