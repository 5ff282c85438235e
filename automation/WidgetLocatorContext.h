#pragma once

#include "automation/JsonClient.h"
#include "automation/ObjectLocatorContext.h"

#include <QObject>

// An object id that must name a T (a widget class); a different object is a "NotAWidget" error.
template <class T>
class WidgetLocatorContext : public ObjectLocatorContext
{
public:
    WidgetLocatorContext(ObjectRegister *objectRegister, const QtJson::JsonObject &command, const QString &key)
        : ObjectLocatorContext(objectRegister, command, key)
    {
        if (!lastError.isEmpty())
            return;
        widget = qobject_cast<T *>(object);
        if (!widget)
            lastError = makeErrorResult(QStringLiteral("NotAWidget"), QStringLiteral("Object (id:%1) is not a %2")
                                                                          .arg(id, QLatin1String(T::staticMetaObject.className())));
    }

    T *widget = nullptr;
};
