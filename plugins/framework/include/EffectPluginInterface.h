#pragma once

#include "EffectPadding.h"
#include "EffectParams.h"
#include "EffectRenderParams.h"
#include "EffectRenderStatus.h"
#include "EffectRenderTarget.h"

#include <QtPlugin>

class PluginInfoAPI;
class PluginRenderAPI;
class PluginRenderSetupAPI;
class PluginUIAPI;
class PluginUITextures;

// What the root object of every effect plug-in implements, besides QObject. The host loads the
// library once, casts its instance by the interface id, calls init once and never destroys the
// object or calls cleanup. The virtual operations are the plug-in boundary: their order must not
// change.
//
// Threads: init on whichever thread loads the plug-in first; setupRender on a pool thread, not
// awaited, so a render may start while it runs; padding and render on the render thread; updateUI
// and uiTextures on the GUI thread while the render thread may be rendering. A plug-in guards its
// own shared state.
class EffectPluginInterface
{
public:
    virtual ~EffectPluginInterface() = default;

    // The info object stays valid until the process ends.
    virtual void init(PluginInfoAPI *info) = 0;
    virtual void cleanup() = 0;
    // Loads the kernel programs the effect always needs.
    virtual void setupRender(PluginRenderSetupAPI *setup) = 0;
    // Shows or hides the effect's controls for the current values.
    virtual void updateUI(EffectParams params, PluginUIAPI *ui) = 0;
    // How far the output reaches beyond the input, which is also as far as the host takes the effect
    // to read around each pixel. An effect that reads further, all of its input, says so in its
    // metadata: "readsWholeLayer" true, or an object mapping property names to the lists of values
    // with which it does. A picture larger than the device holds is then given to it whole, reduced.
    // An effect that only takes statistics of all of its input (a key colour found in it) and applies
    // them to each pixel declares "measuresWholeLayer" alike: it is given the part shown at full
    // density as its input and the whole, reduced, in EffectRenderTarget::whole to take them from.
    virtual EffectPadding padding(EffectRenderParams params) = 0;
    virtual EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) = 0;
    // Created on the first call, owned by the plug-in, never null.
    virtual PluginUITextures *uiTextures() = 0;
    // How much further than its padding the effect reads around each pixel of an input of
    // params.inputWidth x params.inputHeight pixels, in those pixels (the other fields as in the padding
    // call); on the render thread. An effect whose reach grows with its input (a pyramid whose depth the
    // input's size sets) says so here rather than declaring "readsWholeLayer": of a picture larger than
    // the device holds it is given the part shown with all of this around it, told where that part lies
    // in its whole input (EffectRenderTarget::inputWholeSize), where the device would hold that wherever
    // the canvas lay on the picture; elsewhere the whole, reduced. Added after the operations above,
    // which keep their order; nothing further by default.
    virtual EffectPadding reach(EffectRenderParams params)
    {
        Q_UNUSED(params)
        return EffectPadding{};
    }
};

Q_DECLARE_INTERFACE(EffectPluginInterface, "com.tallux.brelvo.effect")
