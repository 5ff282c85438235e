#pragma once

#include <QPoint>
#include <QString>

class QOpenGLTexture;

// The monitor's display lookup table as a 3D texture, shared by the canvas view and the preview
// window. The table is computed and uploaded only when its key (working space, intent, screen
// point) changes, never per paint. Every call needs the owning widget's context current.
class DisplayLutTexture
{
public:
    DisplayLutTexture() = default;
    ~DisplayLutTexture();
    DisplayLutTexture(const DisplayLutTexture &) = delete;
    DisplayLutTexture &operator=(const DisplayLutTexture &) = delete;

    // Makes the table match the arguments, rebuilding it when its key differs. A table that could not
    // be made is not tried again for the same key.
    void update(int workingProfile, int renderingIntent, const QPoint &screenPoint);
    // Null until the first update, or when the texture could not be made.
    QOpenGLTexture *texture() const { return m_texture; }
    QString key() const { return m_key; }
    // How many times a table was computed so far, whether or not it could be made into a texture.
    int buildCount() const { return m_builds; }
    // Binds the table to (or releases it from) a texture unit, leaving the active unit as it was.
    void bind(int unit);
    void release(int unit);
    void destroy();

private:
    QOpenGLTexture *m_texture = nullptr;
    QString m_key;
    int m_builds = 0;
};
