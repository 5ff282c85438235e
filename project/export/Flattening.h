#pragma once

struct FIBITMAP;

namespace Project {
namespace Export {

// Composites a render's pixels, in place, over the colour a white canvas background has in the working
// space, as the compositor lays a layer over the background (mixed on sRGB-encoded values), and leaves
// them opaque: what a file or a sheet of paper without transparency shows of the canvas. A canvas with
// an opaque background is opaque already and stays exactly as it is; one left transparent gives what
// the same canvas gives on a white background.
// The pixels are linear working-space values with straight alpha, as a render's bitmap holds them
// (RGBA16, RGBA float or 32-bit); a bitmap without alpha is left as it is. False when the bitmap is of
// another kind, which is left as it is too.
bool flattenOverWhite(FIBITMAP *bitmap, int workingProfile, int renderingIntent);

} // namespace Export
} // namespace Project
