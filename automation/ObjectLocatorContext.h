#pragma once

#include "automation/QtJson.h"

#include <QString>

class ObjectRegister;
class QObject;

// Resolves the object id a command gives under one key. On failure lastError holds the complete
// error reply for the command to return. Build it on the GUI thread.
class ObjectLocatorContext
{
public:
    ObjectLocatorContext(ObjectRegister *objectRegister, const QtJson::JsonObject &command, const QString &key);
    virtual ~ObjectLocatorContext();

    QString id;
    QObject *object = nullptr;
    QtJson::JsonObject lastError;
};
