#pragma once

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class QOpenGLTexture;

// The textures a plug-in publishes to its controls in the effects panel (histograms, colour-range
// views). Filled on the render thread; the panel's controls receive the signal queued on the GUI
// thread and take the textures whose effect id and property name are theirs. Owned by the plug-in.
//
// Compiled into every plug-in library (brelvo_plugin_api carries the source), so each library has
// its own meta-object: the host connects to the signal by its signature text only.
class PluginUITextures : public QObject
{
    Q_OBJECT

public:
    PluginUITextures() = default;

    // Keeps the texture as the latest for this effect and property, then announces it.
    void setTexture(const QUuid &effectId, const QString &propertyName, std::shared_ptr<QOpenGLTexture> texture);

signals:
    void textureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture);

private:
    // Keyed by the braced effect id followed directly by the property name. Render thread only.
    QMap<QString, std::shared_ptr<QOpenGLTexture>> m_textures;
};

Q_DECLARE_METATYPE(std::shared_ptr<QOpenGLTexture>)
