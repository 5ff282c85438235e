#pragma once

#include <QString>
#include <QtGlobal>

// What an effect render returns. Errors reported through the render interface during the call
// override the code.
struct EffectRenderStatus
{
    enum Code : qint32 {
        // The output becomes the layer's image.
        Rendered = 0,
        // The input stays the layer's image and the host shows the failure with the message.
        Failed = 1,
        FailedWithMessage = 2,
        // The input stays the layer's image, silently.
        NotRendered = 3,
        // As Rendered, and the layer's later effects are skipped (a diagnostic view is shown).
        RenderedAndStop = 4,
        // The input stays the layer's image and the layer's later effects are skipped.
        Stop = 5,
    };

    qint32 code = Rendered;
    QString message;
};
