#include "render/plugin-host/PluginTextureCache.h"

#include "app/Log.h"
#include "plugins/framework/include/PluginUITextures.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QOpenGLTexture>
#include <QThread>

PluginTextureCache::PluginTextureCache()
{
    qRegisterMetaType<std::shared_ptr<QOpenGLTexture>>("std::shared_ptr<QOpenGLTexture>");
    // The first plug-in may be loaded on the render thread: the cache belongs to the GUI thread.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

PluginTextureCache *PluginTextureCache::instance()
{
    // Deliberately never destroyed: plug-ins keep publishing until the process ends.
    static PluginTextureCache *cache = new PluginTextureCache;
    return cache;
}

void PluginTextureCache::watch(QObject *pluginTextures)
{
    if (!pluginTextures)
        return;
    const bool connected = QObject::connect(pluginTextures, SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)),
                                            this, SLOT(storeTexture(QUuid,QString,std::shared_ptr<QOpenGLTexture>)),
                                            Qt::QueuedConnection);
    if (!connected)
        LOG_WARNING("effects") << "PluginTextureCache: a plug-in's textures cannot be shown.";
}

QString PluginTextureCache::key(const QUuid &effectId, const QString &propertyName)
{
    return effectId.toString() + propertyName;
}

bool PluginTextureCache::hasTexture(const QUuid &effectId, const QString &propertyName) const
{
    return m_textures.contains(key(effectId, propertyName));
}

std::shared_ptr<QOpenGLTexture> PluginTextureCache::texture(const QUuid &effectId, const QString &propertyName) const
{
    return m_textures.value(key(effectId, propertyName));
}

void PluginTextureCache::storeTexture(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture)
{
    // The replaced texture is only released here; the render thread's texture registry destroys it
    // with its own context current once nobody holds it.
    m_textures.insert(key(effectId, propertyName), texture);
    emit textureChanged(effectId, propertyName, texture);
}
