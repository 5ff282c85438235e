/*
 * Well-formed plug-in library that is listed, loaded and set up normally, with the non-throwing
 * behaviour of TestEffectPlugin.
 */
#include "TestEffectPlugin.h"

#include <QObject>

class ValidTestPlugin : public QObject, public TestEffectPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.TestValid" FILE "valid.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    ValidTestPlugin()
        : TestEffectPlugin("ValidTestPlugin", false)
    {
    }
};

#include "ValidTestPlugin.moc"
