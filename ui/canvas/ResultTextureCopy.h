#pragma once

#include "render/RenderResult.h"
#include "render/SharedTextureReader.h"

#include <QSize>

#include <memory>

class QOpenGLContext;
class QString;

// A copy, in the current OpenGL context, of a screen result's picture whose texture lives in a
// share group this context cannot join, as a window on another X screen than the canvas's cannot.
// The copy is remade when another result comes, never for the same one.
class ResultTextureCopy
{
public:
    ResultTextureCopy() = default;
    ResultTextureCopy(const ResultTextureCopy &) = delete;
    ResultTextureCopy &operator=(const ResultTextureCopy &) = delete;

    // The name of the texture that holds result's picture in the current context; 0, with the
    // reason in failure, when the picture cannot be copied.
    unsigned int texture(const RenderResultPtr &result, QString *failure);
    // Deletes the copy when the context it was made in is current; otherwise it only forgets the
    // copy, which goes with that context when it is deleted.
    void destroy();

private:
    SharedTextureReader m_reader;
    std::weak_ptr<RenderResult> m_copied;
    unsigned int m_texture = 0;
    // The context the copy was made in. Only compared with the current one, never used: it may be gone.
    const QOpenGLContext *m_context = nullptr;
    QSize m_size;
};
