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
    if (m_image && m_image->isAllocated())
        return m_image->readBack();
    return nullptr;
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

void RenderResult::setImage(CLImage *image, bool readBack)
{
    m_image = image;
    if (readBack && image) {
        releaseBitmap();
        m_bitmap = image->readBack();
    }
}
