/*
 * Keeps the device memory of the renderer in maps keyed by id: images, buffers and colour tables,
 * each made on first request and returned again afterwards. m_layouts and m_tableKeys describe
 * what a buffer or table currently holds and must change together with it. The manager owns all
 * these objects, so the raw pointers it returns last only until the id is released or its object
 * is replaced. Problems to report gather in m_warnings until takeWarnings fetches them.
 */
#include "render/CLMemoryManager.h"

#include "app/Log.h"
#include "project/AssetItemImage.h"
#include "project/AssetNotifications.h"
#include "project/ColorLut.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLLUT.h"

#include <QFileInfo>

CLMemoryManager::CLMemoryManager(CLContext *context, CLProgramManager *programs)
    : m_context(context)
    , m_programs(programs)
{
}

CLMemoryManager::~CLMemoryManager()
{
    m_images.clear();
    qDeleteAll(m_tables);
    qDeleteAll(m_buffers);
}

// A request with another size replaces the image; its old content is not carried over.
CLImage *CLMemoryManager::image(const QUuid &id, QSize size)
{
    std::shared_ptr<CLImage> &image = m_images[id];
    if (image && image->size() == size)
        return image.get();
    image = std::make_shared<CLImage>(m_context, m_programs, size, CLChannelOrder_RGBA, CLChannelType_Half,
                                      CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    return image.get();
}

CLBuffer *CLMemoryManager::buffer(const QUuid &id, size_t bytes)
{
    CLBuffer *&buffer = m_buffers[id];
    if (buffer && buffer->size() == bytes)
        return buffer;
    delete buffer;
    // The layout recorded by upload described the old content, so it goes with the old buffer.
    m_layouts.remove(id);
    buffer = new CLBuffer(m_context, bytes, CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    return buffer;
}

// The data is uploaded only when the id is new. Later calls return the existing buffer whatever
// data and bytes they pass, so changed data needs a new id or a release first.
CLBuffer *CLMemoryManager::dataBuffer(const QUuid &id, const void *data, size_t bytes)
{
    CLBuffer *&buffer = m_buffers[id];
    if (!buffer) {
        buffer = new CLBuffer(m_context, bytes, CLHostAccess_Write, CLKernelAccess_Read);
        buffer->upload(data, bytes);
    }
    return buffer;
}

// Decodes and uploads an asset once per id. A later call finds the entry and skips the decode,
// also when that entry is the empty buffer of a picture that was too large, so its warning is
// added once until the id is released.
CLBuffer *CLMemoryManager::upload(const QUuid &id, Project::AssetItemImage *asset)
{
    const auto existing = m_buffers.constFind(id);
    if (existing != m_buffers.constEnd()) {
        Project::AssetNotifications::emitLoadAlreadyDone(asset->id());
        return existing.value();
    }

    // The decode's own layout record sizes the copy: the asset's fields may change meanwhile.
    const Project::AssetPixels pixels = asset->loadPixels();
    const Project::AssetPixelLayout layout = pixels.layout();
    const quint64 length = quint64(pixels.byteCount());
    // The rows go into a buffer, which only the allocation limit binds: the device's largest image
    // binds the layer images drawn from them, which keep what the device holds of a larger picture.
    QString tooLarge;
    if (length > m_context->maxAllocationSize()) {
        LOG_CRITICAL_ALWAYS("cl-memory-manager")
            << QStringLiteral("CLMemoryManager::upload() called with image larger than maximum device memory allocation:")
            << length;
        tooLarge = QStringLiteral("%1 bytes, more than the %2 bytes the device can allocate at once")
                       .arg(length)
                       .arg(quint64(m_context->maxAllocationSize()));
    }

    if (!tooLarge.isEmpty()) {
        // Nothing is allocated for it: uninitialised device memory must never reach the picture.
        auto *empty = new CLBuffer(m_context, 0, CLHostAccess_Write, CLKernelAccess_Read);
        m_buffers.insert(id, empty);
        m_layouts.insert(id, Project::AssetPixelLayout());
        m_warnings.append(QStringLiteral("\"%1\" cannot be shown: %2.")
                              .arg(QFileInfo(asset->fileName()).fileName(), tooLarge));
        Project::AssetNotifications::emitLoadAlreadyDone(asset->id());
        return empty;
    }

    auto *buffer = new CLBuffer(m_context, size_t(length), CLHostAccess_Write, CLKernelAccess_Read);
    m_buffers.insert(id, buffer);
    if (!pixels.isNull()) {
        // The decoded record owns its bytes and never changes them: the buffer may use them in place.
        const auto record = std::make_shared<const Project::AssetPixels>(pixels);
        // The shared record goes along with the raw pointer, because the local pixels handle ends
        // with this function.
        buffer->uploadShared(record, record->data(), size_t(length));
        m_layouts.insert(id, layout);
    }
    return buffer;
}

Project::AssetPixelLayout CLMemoryManager::uploadedLayout(const QUuid &id) const
{
    return m_layouts.value(id);
}

// Returns null when the asset needs no table. That answer is stored too, as a null entry, which is
// why the code below tests contains() and not the pointer: otherwise the table would be computed
// again on each call. A changed key removes the entry, so the same call builds the new table.
CLLUT *CLMemoryManager::inputLut(const QUuid &id, Project::AssetItemImage *asset, int workingProfile,
                                 int renderingIntent)
{
    const QString key = ColorManagement::imageLutKey(asset, workingProfile, renderingIntent);
    const auto storedKey = m_tableKeys.constFind(id);
    if (storedKey != m_tableKeys.constEnd() && storedKey.value() != key)
        delete m_tables.take(id);
    m_tableKeys.insert(id, key);

    if (!m_tables.contains(id)) {
        const ColorManagement::ColorLut table =
            ColorManagement::imageInputLut(asset, workingProfile, renderingIntent);
        CLLUT *lut = nullptr;
        if (!table.isEmpty()) {
            lut = new CLLUT(m_context, table.size);
            lut->upload(table);
        }
        m_tables.insert(id, lut);
    }
    return m_tables.value(id);
}

void CLMemoryManager::release(const QList<QUuid> &ids)
{
    for (const QUuid &id : ids)
        release(id);
}

// Ids that a map does not hold do no harm: take() then yields null, and deleting null does
// nothing.
void CLMemoryManager::release(const QUuid &id)
{
    m_images.remove(id);
    delete m_tables.take(id);
    m_tableKeys.remove(id);
    delete m_buffers.take(id);
    m_layouts.remove(id);
}

void CLMemoryManager::releaseAll()
{
    // The keys are copied first, because release removes entries from the maps. An id found in
    // several maps is released more than once, which has no further effect.
    const QList<QUuid> images = m_images.keys();
    const QList<QUuid> tables = m_tables.keys();
    const QList<QUuid> buffers = m_buffers.keys();
    release(images);
    release(tables);
    release(buffers);
}

qint64 CLMemoryManager::totalSize() const
{
    qint64 total = 0;
    for (const std::shared_ptr<CLImage> &image : m_images)
        total += image->byteSize();
    for (const CLLUT *table : m_tables) {
        // Null marks an asset without a table and takes no device memory.
        if (table)
            total += table->byteSize();
    }
    for (const CLBuffer *buffer : m_buffers)
        total += buffer->byteSize();
    return total;
}

// Adds up whatever the id holds in the three maps, 0 if nothing. value() is used because it adds
// no entry for an unknown id.
qint64 CLMemoryManager::sizeOf(const QUuid &id) const
{
    qint64 size = 0;
    if (const std::shared_ptr<CLImage> image = m_images.value(id))
        size += image->byteSize();
    if (const CLLUT *table = m_tables.value(id))
        size += table->byteSize();
    if (const CLBuffer *buffer = m_buffers.value(id))
        size += buffer->byteSize();
    return size;
}

QStringList CLMemoryManager::takeWarnings()
{
    QStringList taken;
    // The swap empties the member, so each warning is handed out once.
    taken.swap(m_warnings);
    return taken;
}
