#pragma once

#include "plugins/framework/include/PluginInfoAPI.h"

// Host information and logging for plug-ins. Plug-in messages land in the log under "plugin_api";
// any thread may call it.
class PluginHostInfoAPI : public PluginInfoAPI
{
public:
    PluginHostInfoAPI() = default;
    virtual ~PluginHostInfoAPI() = default;

    QString hostId() override;
    // The application version as it is, unlike the registry's "requiredHost" test.
    QString hostVersion() override;
    void info(QString message) override;
    void warning(QString message) override;
    // Written even while logging is switched off.
    void critical(QString message) override;
};
