/*
 * Plug-in library with malformed property definitions in its metadata; it never throws and takes
 * its behaviour from TestEffectPlugin.
 */
#include "TestEffectPlugin.h"

#include <QObject>

class BadUiTestPlugin : public QObject, public TestEffectPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.TestBadUi" FILE "badui.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    BadUiTestPlugin()
        : TestEffectPlugin("BadUiTestPlugin", false)
    {
    }
};

#include "BadUiTestPlugin.moc"
