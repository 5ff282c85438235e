/*
 * Stores each published texture under its effect and property, replacing the previous one, then
 * signals it.
 */
#include "PluginUITextures.h"

#include <QOpenGLTexture>

void PluginUITextures::setTexture(const QUuid &effectId, const QString &propertyName,
                                  std::shared_ptr<QOpenGLTexture> texture)
{
    m_textures.insert(effectId.toString() + propertyName, texture);
    emit textureChanged(effectId, propertyName, texture);
}
