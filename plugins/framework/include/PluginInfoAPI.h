#pragma once

#include <QString>

// Host information and logging, handed to a plug-in once when it is initialised. The host owns
// the object, which stays valid until the process ends. The virtual operations are the plug-in
// boundary: their order must not change.
class PluginInfoAPI
{
public:
    virtual QString hostId() = 0;
    virtual QString hostVersion() = 0;
    virtual void info(QString message) = 0;
    virtual void warning(QString message) = 0;
    virtual void critical(QString message) = 0;

protected:
    // Never deleted through this interface: the host keeps ownership.
    ~PluginInfoAPI() = default;
};
