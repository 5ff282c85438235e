#pragma once

#include "plugins/framework/include/PluginUIAPI.h"

namespace Project {
namespace Effects {
class Effect;
}
}

// Lets a plug-in show, hide and set the controls of one effect instance during one updateUI call
// on the GUI thread. Names the effect does not define are reported by the effect itself.
class PluginHostUIAPI : public PluginUIAPI
{
public:
    explicit PluginHostUIAPI(Project::Effects::Effect *effect);
    virtual ~PluginHostUIAPI() = default;

    void setVisible(QString propertyName, bool visible) override;
    void setValue(QString propertyName, QVariant value) override;

private:
    Project::Effects::Effect *m_effect = nullptr;
};
