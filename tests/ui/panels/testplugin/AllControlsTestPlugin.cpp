#include "EffectPluginInterface.h"
#include "PluginInfoAPI.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PluginUIAPI.h"
#include "PluginUITextures.h"

#include <QObject>

// The effects panel's test plug-in: one property of every control type, presets (one invalid),
// automatic mode, the Alt key, and controls it keeps in step: "number" shows only while "toggle"
// is on, and "file" names the rounded "slider" value.
class AllControlsTestPlugin : public QObject, public EffectPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.TestAllControls" FILE "allcontrols.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    void init(PluginInfoAPI *) override {}
    void cleanup() override {}
    void setupRender(PluginRenderSetupAPI *) override {}

    void updateUI(EffectParams params, PluginUIAPI *ui) override
    {
        ui->setVisible(QStringLiteral("number"), params.values.value(QStringLiteral("toggle")).toBool());
        const QString file = QStringLiteral("%1.png").arg(qRound(params.values.value(QStringLiteral("slider")).toDouble()));
        if (params.values.value(QStringLiteral("file")).toString() != file)
            ui->setValue(QStringLiteral("file"), file);
    }

    EffectPadding padding(EffectRenderParams) override { return EffectPadding{0, 0, 0, 0}; }

    EffectRenderStatus render(EffectRenderParams, PluginRenderAPI *, EffectRenderTarget) override
    {
        return EffectRenderStatus{EffectRenderStatus::NotRendered, QString()};
    }

    PluginUITextures *uiTextures() override
    {
        if (!m_textures)
            m_textures = new PluginUITextures();
        return m_textures;
    }

private:
    PluginUITextures *m_textures = nullptr;
};

#include "AllControlsTestPlugin.moc"
