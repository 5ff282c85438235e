/*
 * Plug-in library that passes the metadata scan but throws from init, because it hands true to
 * TestEffectPlugin.
 */
#include "TestEffectPlugin.h"

#include <QObject>

class ThrowingTestPlugin : public QObject, public TestEffectPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.TestThrowing" FILE "throwing.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    ThrowingTestPlugin()
        : TestEffectPlugin("ThrowingTestPlugin", true)
    {
    }
};

#include "ThrowingTestPlugin.moc"
