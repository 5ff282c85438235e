/*
 * Looks up the id a command gives under the key and keeps either the object or a ready error. A
 * missing key reads as an empty id, which ends in the same NotRegisteredObject error.
 */
#include "automation/ObjectLocatorContext.h"

#include "automation/JsonClient.h"
#include "automation/ObjectRegister.h"

ObjectLocatorContext::ObjectLocatorContext(ObjectRegister *objectRegister, const QtJson::JsonObject &command,
                                           const QString &key)
{
    const QVariant value = command.value(key);
    id = value.toString();
    object = objectRegister->object(id);
    if (!object)
        lastError = makeErrorResult(QStringLiteral("NotRegisteredObject"),
                                    QStringLiteral("The object (id:%1) is not registered or has been destroyed").arg(id));
}

ObjectLocatorContext::~ObjectLocatorContext() = default;
