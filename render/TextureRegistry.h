#pragma once

#include <QOpenGLTexture>

#include <memory>
#include <vector>

// The OpenGL textures that plug-ins create through the host. The registry keeps one reference
// to each, so that textures nobody else holds can be dropped on request.
class TextureRegistry
{
public:
    TextureRegistry() = default;
    ~TextureRegistry();
    TextureRegistry(const TextureRegistry &) = delete;
    TextureRegistry &operator=(const TextureRegistry &) = delete;

    // Called with the render thread's OpenGL context current.
    std::shared_ptr<QOpenGLTexture> createTexture(int width, int height, QOpenGLTexture::TextureFormat format);
    void releaseUnusedTextures();
    // Frees the OpenGL object of every texture it made, also of those still held elsewhere (their
    // holders keep an empty texture object), and forgets them all. Called with the render thread's
    // context current before that context goes away: the registry itself may be destroyed later on
    // a thread where no context is current.
    void destroyTextures();
    int memoryUsage() const;
    int count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        std::shared_ptr<QOpenGLTexture> texture;
        int bytes = 0;
    };

    std::vector<Entry> m_entries;
};
