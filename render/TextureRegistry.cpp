/*
 * Makes textures and shares their ownership with the callers, keeping a reference of its own to
 * each until it is released or destroyed.
 */
#include "render/TextureRegistry.h"

#include <algorithm>

TextureRegistry::~TextureRegistry()
{
    // Does nothing after an earlier destroyTextures, as the list is empty then, and so needs no
    // context.
    destroyTextures();
}

std::shared_ptr<QOpenGLTexture> TextureRegistry::createTexture(int width, int height,
                                                               QOpenGLTexture::TextureFormat format)
{
    auto texture = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
    texture->setMipMaxLevel(1);
    texture->setSize(width, height, 1);
    texture->setFormat(format);
    // Size, format and mip levels must be set before this, because allocation fixes them.
    texture->allocateStorage();
    m_entries.push_back(Entry{texture, 0});
    return texture;
}

void TextureRegistry::releaseUnusedTextures()
{
    // A count of 1 is the registry's own reference; erasing it deletes the texture, so the context
    // must be current.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const Entry &entry) { return entry.texture.use_count() == 1; }),
                    m_entries.end());
}

void TextureRegistry::destroyTextures()
{
    releaseUnusedTextures();
    // The other holders keep the object, not the OpenGL texture.
    for (Entry &entry : m_entries)
        entry.texture->destroy();
    m_entries.clear();
}

int TextureRegistry::memoryUsage() const
{
    int bytes = 0;
    for (const Entry &entry : m_entries)
        bytes += entry.bytes;
    return bytes;
}
