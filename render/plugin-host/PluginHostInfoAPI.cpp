/*
 * Answers a plug-in's questions about the host from application-wide values and passes its
 * messages to the log unchanged, keeping no state, so calls need no particular order.
 */
#include "render/plugin-host/PluginHostInfoAPI.h"

#include "app/Constants.h"
#include "app/Log.h"

#include <QCoreApplication>

QString PluginHostInfoAPI::hostId()
{
    return App::hostId();
}

QString PluginHostInfoAPI::hostVersion()
{
    return QCoreApplication::applicationVersion();
}

void PluginHostInfoAPI::info(QString message)
{
    LOG_INFO("plugin_api") << message;
}

void PluginHostInfoAPI::warning(QString message)
{
    LOG_WARNING("plugin_api") << message;
}

void PluginHostInfoAPI::critical(QString message)
{
    LOG_CRITICAL_ALWAYS("plugin_api") << message;
}
