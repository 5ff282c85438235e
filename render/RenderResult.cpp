#include "render/RenderResult.h"

#include "render/RenderResultTexture.h"
#include "render/opencl/CLImage.h"

#include <FreeImage.h>

RenderResult::~RenderResult()
{
    releaseBitmap();
    if (m_texture)
        m_texture->release();
}

unsigned int RenderResult::textureId() const
{
    return m_texture ? m_texture->textureId() : 0;
}

FIBITMAP *RenderResult::copyBitmap() const
{
    if (m_kind != 0)
        return m_bitmap ? FreeImage_Clone(m_bitmap) : nullptr;
    const std::shared_ptr<CLImage> image = m_image.lock();
    return image && image->isAllocated() ? image->readBack() : nullptr;
}

void RenderResult::releaseBitmap()
{
    if (m_bitmap)
        FreeImage_Unload(m_bitmap);
    m_bitmap = nullptr;
}

void RenderResult::addProgramFailures(QStringList &programNames)
{
    for (const QString &name : qAsConst(programNames))
        m_messages.append(RenderMessage(RenderMessage::Info, name));
    programNames.clear();
}

void RenderResult::setBitmap(FIBITMAP *bitmap)
{
    releaseBitmap();
    m_bitmap = bitmap;
}
