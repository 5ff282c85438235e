#pragma once

#include "project/masks/MaskRenderInfo.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>

// One effect of a render tree layer: what the render passes need to run it through its plug-in.
struct RenderTreeEffect
{
    QUuid id;
    // The plug-in interface id the render passes load the plug-in by.
    QString iid;
    // The effect's mask display mode (Apply 0, Show 1, Overlay 2, DisableAll 3) when its masks are
    // recorded; Apply otherwise, so that snapshots of an unchanged effect agree.
    int maskDisplayMode = 0;
    QVariantMap values;
    QList<MaskRenderInfo> masks;
    QString watchProperty;
    int renderFlags = 0;
    bool bypassed = false;
    // The effect reads all of its input, not only what lies within its padding around each pixel:
    // a picture larger than the device holds is kept whole for it, reduced as far as the device needs.
    bool readsWholeLayer = false;
    // The effect takes statistics of all of its input and applies them to each pixel: where a picture
    // larger than the device holds is kept as the part shown, it is also given the whole, reduced, to
    // take them from.
    bool measuresWholeLayer = false;

    // Compares everything but the id: the diff pairs effects by id first.
    bool equals(const RenderTreeEffect &other) const;

    static bool maskEquals(const MaskRenderInfo &a, const MaskRenderInfo &b);
    static bool maskListEquals(const QList<MaskRenderInfo> &a, const QList<MaskRenderInfo> &b);
    static bool listEquals(const QList<RenderTreeEffect> &a, const QList<RenderTreeEffect> &b);
};
