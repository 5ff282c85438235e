/*
 * Plug-in library the registry must refuse on its metadata alone, so none of its TestEffectPlugin
 * behaviour should run.
 */
#include "TestEffectPlugin.h"

#include <QObject>

class NewerHostTestPlugin : public QObject, public TestEffectPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.TestNewerHost" FILE "newerhost.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    NewerHostTestPlugin()
        : TestEffectPlugin("NewerHostTestPlugin", false)
    {
    }
};

#include "NewerHostTestPlugin.moc"
