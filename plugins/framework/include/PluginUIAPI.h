#pragma once

#include <QString>
#include <QVariant>

// Shows, hides and sets the controls of one effect instance. Valid only during the
// EffectPluginInterface::updateUI call it is passed to, on the GUI thread.
class PluginUIAPI
{
public:
    virtual void setVisible(QString propertyName, bool visible) = 0;
    virtual void setValue(QString propertyName, QVariant value) = 0;

protected:
    ~PluginUIAPI() = default;
};
