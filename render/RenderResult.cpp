#include "render/RenderResult.h"

#include "project/AssetItemImage.h"
#include "project/ColorManagement.h"
#include "render/RenderResultTexture.h"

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

void RenderResult::releaseBitmap()
{
    if (m_bitmap)
        FreeImage_Unload(m_bitmap);
    m_bitmap = nullptr;
}

QImage RenderResult::convertToSrgbImage(FIBITMAP *bitmap) const
{
    ColorManagement::convertBitmap(bitmap, m_workingProfile, m_renderingIntent, FreeImage_GetImageType(bitmap),
                                   ColorManagement::E_SRGB);
    FreeImage_FlipVertical(bitmap);
    return Project::AssetItemImage::bitmapToQImage(bitmap);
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
