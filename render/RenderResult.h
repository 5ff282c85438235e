#pragma once

#include "render/RenderMessage.h"
#include "render/RenderPlaceholder.h"
#include "render/RenderSettings.h"
#include "render/RenderTiming.h"
#include "render/RenderTree.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>

class RenderResultTexture;
struct FIBITMAP;

// What one render request produced. Written on the render thread before it is emitted, read
// afterwards by the GUI and export tasks.
class RenderResult
{
public:
    RenderResult() = default;
    ~RenderResult();
    RenderResult(const RenderResult &) = delete;
    RenderResult &operator=(const RenderResult &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int kind() const { return m_kind; }
    int workingProfile() const { return m_workingProfile; }
    int renderingIntent() const { return m_renderingIntent; }
    QUuid requestId() const { return m_requestId; }
    // The state the result is a picture of: the tree its request carried.
    const RenderTree &tree() const { return m_tree; }
    unsigned int textureId() const;
    std::shared_ptr<RenderResultTexture> texture() const { return m_texture; }
    RenderTiming timing() const { return m_timing; }
    // What failed, of the whole render or of a part of it: its pixels, if any, are not the picture asked for.
    QList<RenderMessage> messages() const { return m_messages; }
    bool hasFailures() const { return !m_messages.isEmpty(); }
    QStringList failureTexts() const;
    // The placeholders in the picture, which stand in for images that could not be had: the picture is
    // whole, as good to show and keep as the document can give it, and the user learns what stands in.
    QList<RenderPlaceholder> placeholders() const { return m_placeholders; }
    QStringList placeholderNotes() const;
    std::vector<float> &histogram() { return m_histogram; }
    const std::vector<float> &histogram() const { return m_histogram; }
    qint64 gpuMemoryUsage() const { return m_gpuMemoryUsage; }

    // The bitmaps an export or print result carries from the render thread, one for each kind of pixels its
    // request asked for (RenderSettings::OutputPixels): owned by the result until taken, freed with it or
    // earlier by releaseBitmap. Whoever uses one keeps the result alive meanwhile. None for screen results,
    // whose pixels are in their texture.
    // The bitmap of a request that asked for one kind of pixels; of one that asked for both, the one with
    // transparency.
    FIBITMAP *bitmap() const { return m_withTransparency ? m_withTransparency : m_flattened; }
    // The bitmap of that kind; null when the request did not ask for it, or it was taken.
    FIBITMAP *bitmap(int pixels) const;
    // The bitmap of that kind, the caller's to free from now on; null as bitmap(pixels).
    FIBITMAP *takeBitmap(int pixels);
    void releaseBitmap();
    // Converts a bitmap of this result's pixels (bottom row first, in its working space) in place to sRGB,
    // top row first, and returns it as an image: for showing a render on screen. The bitmap is changed,
    // this result's own as well as a copy: whoever passes it has no use for it as it was.
    QImage convertToSrgbImage(FIBITMAP *bitmap) const;

    void setKind(int kind) { m_kind = kind; }
    void setWidth(int width) { m_width = width; }
    void setHeight(int height) { m_height = height; }
    void setWorkingProfile(int profile) { m_workingProfile = profile; }
    void setRenderingIntent(int intent) { m_renderingIntent = intent; }
    void setRequestId(const QUuid &id) { m_requestId = id; }
    void setTree(const RenderTree &tree) { m_tree = tree; }
    void addMessage(const RenderMessage &message) { m_messages.append(message); }
    void addPlaceholder(const RenderPlaceholder &placeholder) { m_placeholders.append(placeholder); }
    // One Info message per program name, in order; the given list is emptied.
    void addProgramFailures(QStringList &programNames);
    void setTexture(const std::shared_ptr<RenderResultTexture> &texture) { m_texture = texture; }
    void setHistogram(std::vector<float> &&histogram) { m_histogram = std::move(histogram); }
    // An export or print result's pixels of that kind, owned by the result from now on.
    void setBitmap(FIBITMAP *bitmap, int pixels = RenderSettings::WithTransparency);
    void setGpuMemoryUsage(qint64 bytes) { m_gpuMemoryUsage = bytes; }
    void setTiming(const RenderTiming &timing) { m_timing = timing; }

private:
    int m_width = 0;
    int m_height = 0;
    std::shared_ptr<RenderResultTexture> m_texture;
    RenderTiming m_timing;
    qint64 m_gpuMemoryUsage = 0;
    QList<RenderMessage> m_messages;
    QList<RenderPlaceholder> m_placeholders;
    int m_workingProfile = 0;
    int m_renderingIntent = 0;
    std::vector<float> m_histogram;
    QUuid m_requestId;
    RenderTree m_tree;
    FIBITMAP *m_withTransparency = nullptr;
    FIBITMAP *m_flattened = nullptr;
    int m_kind = 0;
};

using RenderResultPtr = std::shared_ptr<RenderResult>;
Q_DECLARE_METATYPE(RenderResultPtr)
