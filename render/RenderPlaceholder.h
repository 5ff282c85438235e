#pragma once

#include <QString>

// A placeholder picture that a render drew where an image layer's picture could not be had: the render is
// whole, and whoever takes its picture tells the user what stands in. Never a failure of the render.
struct RenderPlaceholder
{
    // The picture's file, as the project names it.
    QString picture;
    QString layer;
    // The file is missing; otherwise it is there but cannot be read.
    bool missing = true;

    // What stands in for what, for the user.
    QString note() const;

    bool operator==(const RenderPlaceholder &other) const
    {
        return picture == other.picture && layer == other.layer && missing == other.missing;
    }
};
