#pragma once

#include <QByteArray>

struct FIBITMAP;

namespace Project {
namespace Export {

// Encodes a 32-bit bitmap as a PNG of 8-bit RGBA, with the alpha channel whatever it holds: the image
// library writes an opaque one as RGB, dropping the channel a user asked to include. The file carries
// the bitmap's ICC profile and resolution, compressed as the format's save flags ask.
class RgbaPngEncoder
{
public:
    // Empty when the bitmap is not 32-bit or the encoder fails.
    static QByteArray encode(FIBITMAP *bitmap, int saveFlags);
};

} // namespace Export
} // namespace Project
