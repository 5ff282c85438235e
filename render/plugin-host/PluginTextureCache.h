#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class QOpenGLTexture;

// The latest texture each plug-in published for an effect's control, kept on the GUI thread.
// Plug-ins publish from the render thread; every plug-in's texture signal is connected here, queued,
// as soon as the plug-in is loaded, so an editor built later still finds what was published before
// it existed, and the GUI never reads a plug-in's own table. GUI thread only.
class PluginTextureCache : public QObject
{
    Q_OBJECT

public:
    static PluginTextureCache *instance();

    // Connects the plug-in's textures object (a QObject with the signal
    // "textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)") to the cache.
    void watch(QObject *pluginTextures);

    bool hasTexture(const QUuid &effectId, const QString &propertyName) const;
    std::shared_ptr<QOpenGLTexture> texture(const QUuid &effectId, const QString &propertyName) const;

signals:
    void textureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture);

public slots:
    void storeTexture(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture);

private:
    PluginTextureCache();
    static QString key(const QUuid &effectId, const QString &propertyName);

    QMap<QString, std::shared_ptr<QOpenGLTexture>> m_textures;
};
