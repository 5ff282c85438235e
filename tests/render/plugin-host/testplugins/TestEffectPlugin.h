/*
 * Shared behaviour for the test plug-in libraries, which differ in name, throwing flag and
 * metadata. Calls leave traces a test can read from outside: init logs a running count, and the
 * set-up count comes back through padding. Set-up requests a program, and render later asks for a
 * kernel from that same program.
 */
#pragma once

#include "EffectPluginInterface.h"
#include "PluginInfoAPI.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PluginUIAPI.h"
#include "PluginUITextures.h"

#include <QString>

#include <stdexcept>

// What the registry tests' plug-ins do: say through the host's info interface when they are
// initialised, build a program that does not compile in set-up, and render with its null kernel.
class TestEffectPlugin : public EffectPluginInterface
{
public:
    explicit TestEffectPlugin(const char *name, bool throwing = false)
        : m_name(QString::fromLatin1(name))
        , m_throwing(throwing)
    {
    }

    void init(PluginInfoAPI *info) override
    {
        // Throws before the count and the message, so a refused start leaves no init line behind.
        if (m_throwing)
            throw std::runtime_error("refusing to start");
        ++m_initCount;
        info->info(m_name + QStringLiteral(" init ") + QString::number(m_initCount) + QStringLiteral(" on ") +
                   info->hostId() + QLatin1Char(' ') + info->hostVersion());
    }

    void cleanup() override {}

    void setupRender(PluginRenderSetupAPI *setup) override
    {
        if (m_throwing)
            throw std::runtime_error("refusing to set up");
        ++m_setupCount;
        setup->loadProgram(QStringLiteral("TestBroken"));
    }

    void updateUI(EffectParams params, PluginUIAPI *ui) override
    {
        // A missing mode reads as 0, which hides amount; 1 is the value that shows it.
        ui->setVisible(QStringLiteral("amount"), params.values.value(QStringLiteral("mode")).toInt() == 1);
        ui->setValue(QStringLiteral("amount"), params.values.value(QStringLiteral("amount")).toInt() + 1);
    }

    EffectPadding padding(EffectRenderParams params) override
    {
        // The order is top, right, bottom, left: inputHeight 37 after one set-up gives 37, 1, 3,
        // 4.
        return EffectPadding{params.inputHeight, m_setupCount, 3, 4};
    }

    EffectRenderStatus render(EffectRenderParams, PluginRenderAPI *api, EffectRenderTarget target) override
    {
        cl_kernel kernel = api->createKernel(QStringLiteral("TestBroken"), QStringLiteral("Fill"));
        // A failed argument skips execution, so a null kernel causes one error, not two; the
        // status is Rendered either way.
        if (api->setKernelArg(kernel, 0, target.output))
            api->executeKernel(kernel, target.outputSize.width(), target.outputSize.height());
        return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
    }

    PluginUITextures *uiTextures() override
    {
        // Created on first use and kept, so repeated calls return the same pointer.
        if (!m_textures)
            m_textures = new PluginUITextures();
        return m_textures;
    }

private:
    QString m_name;
    bool m_throwing = false;
    int m_initCount = 0;
    int m_setupCount = 0;
    PluginUITextures *m_textures = nullptr;
};
