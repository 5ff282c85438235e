#pragma once

#include <cstddef>
#include <memory>

namespace Project {

// How decoded pixels are laid out, taken from the decoded bitmap itself, never from the asset's
// header fields (which the GUI thread may rewrite at any time).
struct AssetPixelLayout
{
    int width = 0;
    int height = 0;
    int pitch = 0;          // bytes per row
    int bitsPerPixel = 0;
    int channels = 0;       // 1 grey, 2 grey+alpha (or packed 16-bit), 3 RGB, 4 RGBA
    int componentFormat = 0; // AssetItemImage::ComponentFormat
    int packed16Format = 0;  // AssetItemImage::Packed16Format
    int imageType = 0;       // FreeImage image type
    int colorType = 0;       // FreeImage colour type
    bool supported = false;  // false while a placeholder stands in
    bool missing = false;    // the placeholder of a missing file stands in, not that of an unreadable one
    bool topDown = false;    // placeholders are stored top row first, decoded files bottom row first

    size_t byteCount() const { return static_cast<size_t>(pitch) * static_cast<size_t>(height); }
};

// The result of one full decode: an immutable layout and the bytes it describes. The record keeps
// its pixel memory alive on its own, so copies may be held and read from any thread.
class AssetPixels
{
public:
    AssetPixels() = default;
    AssetPixels(const AssetPixelLayout &layout, std::shared_ptr<const void> owner, const unsigned char *bits)
        : m_layout(layout), m_owner(std::move(owner)), m_bits(bits)
    {
    }

    bool isNull() const { return m_bits == nullptr; }
    const AssetPixelLayout &layout() const { return m_layout; }
    // layout().byteCount() bytes, rows of layout().pitch bytes.
    const unsigned char *data() const { return m_bits; }
    size_t byteCount() const { return m_bits ? m_layout.byteCount() : 0; }
    // What keeps the bytes, to be watched without keeping them.
    std::weak_ptr<const void> owner() const { return m_owner; }

private:
    AssetPixelLayout m_layout;
    std::shared_ptr<const void> m_owner;
    const unsigned char *m_bits = nullptr;
};

}
