#pragma once

#include "project/AssetPixels.h"

#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

class CLBuffer;
class CLContext;
class CLImage;
class CLLUT;
class CLProgramManager;

namespace Project {
class AssetItemImage;
}

// The render thread's device memory kept from one render to the next, by the id of the object
// it belongs to: images, scratch and data buffers, decoded image files and their input colour
// tables. Entries are replaced when asked for with another size or colour key, and released on
// request; nothing is evicted by age or size.
class CLMemoryManager
{
public:
    CLMemoryManager(CLContext *context, CLProgramManager *programs);
    ~CLMemoryManager();
    CLMemoryManager(const CLMemoryManager &) = delete;
    CLMemoryManager &operator=(const CLMemoryManager &) = delete;

    // RGBA half-float, created on first use.
    CLImage *image(const QUuid &id, QSize size);
    CLBuffer *buffer(const QUuid &id, size_t bytes);
    // Uploaded once per id: the caller gives an id that changes with the data.
    CLBuffer *dataBuffer(const QUuid &id, const void *data, size_t bytes);

    // The asset's decoded pixels, decoded and uploaded once per id. A file beyond the device's
    // allocation limit gives a buffer without any device memory (size 0) and a warning (takeWarnings).
    CLBuffer *upload(const QUuid &id, Project::AssetItemImage *asset);
    // How the rows in the id's uploaded buffer are laid out; a default record when nothing was decoded.
    Project::AssetPixelLayout uploadedLayout(const QUuid &id) const;

    // Null when the asset needs no conversion into the working space.
    CLLUT *inputLut(const QUuid &id, Project::AssetItemImage *asset, int workingProfile, int renderingIntent);

    void release(const QList<QUuid> &ids);
    void release(const QUuid &id);
    void releaseAll();

    qint64 totalSize() const;
    // Bytes of device memory held under the id: its image, buffer and colour table together.
    qint64 sizeOf(const QUuid &id) const;

    // Texts for the user about images that could not be uploaded, emptied by the call.
    QStringList takeWarnings();

private:
    CLContext *m_context = nullptr;
    CLProgramManager *m_programs = nullptr;
    QMap<QUuid, std::shared_ptr<CLImage>> m_images;
    QMap<QUuid, CLBuffer *> m_buffers;
    QMap<QUuid, CLLUT *> m_tables;
    QMap<QUuid, QString> m_tableKeys;
    QMap<QUuid, Project::AssetPixelLayout> m_layouts;
    QStringList m_warnings;
};
