#pragma once

#include <QPoint>

class QObject;
class QTextStream;

// Describes an object the user picked, into the pick log.
class PickHandler
{
public:
    virtual ~PickHandler() = default;
    virtual void handle(QObject *object, const QPoint &position, QTextStream &out) = 0;
};
