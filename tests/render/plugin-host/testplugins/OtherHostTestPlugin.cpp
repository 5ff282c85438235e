/*
 * Plug-in library meant for a different host: the scan refuses it, and creating or loading its
 * effect yields null.
 */
#include "TestEffectPlugin.h"

#include <QObject>

class OtherHostTestPlugin : public QObject, public TestEffectPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.TestOtherHost" FILE "otherhost.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    OtherHostTestPlugin()
        : TestEffectPlugin("OtherHostTestPlugin", false)
    {
    }
};

#include "OtherHostTestPlugin.moc"
