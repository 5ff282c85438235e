/*
 * Holds a render's output and frees the pixels it still owns. Each kind of pixels has a slot that
 * setBitmap fills, bitmap lends from and takeBitmap or releaseBitmap empties. An emptied slot is
 * set to null, so the destructor can run after either without freeing a bitmap twice.
 */
#include "render/RenderResult.h"

#include "project/AssetItemImage.h"
#include "project/ColorManagement.h"
#include "render/RenderResultTexture.h"

#include <FreeImage.h>

RenderResult::~RenderResult()
{
    releaseBitmap();
    // Since texture() shares the pointer, release is called here even while others still hold the
    // object.
    if (m_texture)
        m_texture->release();
}

unsigned int RenderResult::textureId() const
{
    return m_texture ? m_texture->textureId() : 0;
}

FIBITMAP *RenderResult::bitmap(int pixels) const
{
    switch (pixels) {
    case RenderSettings::WithTransparency: return m_withTransparency;
    case RenderSettings::FlattenedOverWhite: return m_flattened;
    default: return nullptr;
    }
}

FIBITMAP *RenderResult::takeBitmap(int pixels)
{
    FIBITMAP *taken = bitmap(pixels);
    // When there is no bitmap of that kind, taken is null and a match only sets an empty slot to
    // null again.
    if (taken == m_withTransparency)
        m_withTransparency = nullptr;
    if (taken == m_flattened)
        m_flattened = nullptr;
    return taken;
}

void RenderResult::releaseBitmap()
{
    for (FIBITMAP **bitmap : {&m_withTransparency, &m_flattened}) {
        if (*bitmap)
            FreeImage_Unload(*bitmap);
        *bitmap = nullptr;
    }
}

QImage RenderResult::convertToSrgbImage(FIBITMAP *bitmap) const
{
    ColorManagement::convertBitmap(bitmap, m_workingProfile, m_renderingIntent, FreeImage_GetImageType(bitmap),
                                   ColorManagement::E_SRGB);
    FreeImage_FlipVertical(bitmap);
    return Project::AssetItemImage::bitmapToQImage(bitmap);
}

QStringList RenderResult::failureTexts() const
{
    QStringList texts;
    for (const RenderMessage &message : m_messages)
        texts.append(message.text);
    return texts;
}

QStringList RenderResult::placeholderNotes() const
{
    QStringList notes;
    for (const RenderPlaceholder &placeholder : m_placeholders)
        notes.append(placeholder.note());
    return notes;
}

void RenderResult::addProgramFailures(QStringList &programNames)
{
    for (const QString &name : qAsConst(programNames))
        m_messages.append(RenderMessage(RenderMessage::Info, name));
    programNames.clear();
}

void RenderResult::setBitmap(FIBITMAP *bitmap, int pixels)
{
    // Any kind but FlattenedOverWhite lands in the transparency slot. A bitmap already there is
    // freed, so pointers lent by bitmap() end with it.
    FIBITMAP **slot = pixels == RenderSettings::FlattenedOverWhite ? &m_flattened : &m_withTransparency;
    if (*slot)
        FreeImage_Unload(*slot);
    *slot = bitmap;
}
