#include "ui/shell/ProjectThumbnailer.h"

#include "app/Log.h"
#include "project/ProjectFile.h"
#include "project/export/BatchOutput.h"
#include "render/RenderEngine.h"
#include "render/RenderResultTexture.h"
#include "render/SharedTextureReader.h"
#include "render/opencl/CLImage.h"

#include <FreeImage.h>

#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The longer side of a thumbnail, at most.
constexpr int projectThumbnailSize = 400;

bool projectThumbnailSameState(const RenderTree &a, const RenderTree &b)
{
    return a.diff(b).isEmpty();
}

// Whether the screen's picture can be the thumbnail of the state: it shows that state, and nothing failed
// in it. Placeholders in it stand in for images as the project holds them.
bool projectThumbnailShows(const RenderResultPtr &picture, const RenderTree &state)
{
    return picture && picture->texture() && !picture->hasFailures() && projectThumbnailSameState(picture->tree(), state);
}

// A bitmap of the result's pixels made into a thumbnail: at most projectThumbnailSize on its longer
// side, in sRGB, top row first. Null when there is no memory for it.
QImage projectThumbnailOf(FIBITMAP *bitmap, const RenderResult &result)
{
    FIBITMAP *thumbnail = FreeImage_MakeThumbnail(bitmap, projectThumbnailSize, TRUE);
    if (!thumbnail)
        return QImage();
    const QImage image = result.convertToSrgbImage(thumbnail);
    FreeImage_Unload(thumbnail);
    return image;
}

// The canvas fitted into the thumbnail's size; never larger than the canvas.
QSize projectThumbnailRenderSize(const QSize &canvas)
{
    const int longer = qMax(canvas.width(), canvas.height());
    const double scale = longer > projectThumbnailSize ? double(projectThumbnailSize) / longer : 1.0;
    return QSize(qMax(1, qRound(canvas.width() * scale)), qMax(1, qRound(canvas.height() * scale)));
}

} // namespace

ProjectThumbnailer::ProjectThumbnailer(RenderEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_reader(std::make_unique<SharedTextureReader>())
{
    connect(m_engine, &RenderEngine::screenRequestAnswered, this, [this] { screenRequestAnswered(); });
    connect(m_engine, &RenderEngine::finishedRenderingForExport, this,
            [this](const RenderResultPtr &result) { renderFinished(result); });
}

ProjectThumbnailer::~ProjectThumbnailer() = default;

QPixmap ProjectThumbnailer::thumbnailNow(const RenderTree &state)
{
    const RenderResultPtr picture = m_engine->latestScreenResult();
    return projectThumbnailShows(picture, state) ? QPixmap::fromImage(screenThumbnail(*picture)) : QPixmap();
}

void ProjectThumbnailer::saved(const QString &path, const RenderTree &state, bool withThumbnail)
{
    // A render still under way for an earlier save is left to end; its result is no one's.
    m_owed.erase(std::remove_if(m_owed.begin(), m_owed.end(), [&path](const Owed &owed) { return owed.path == path; }),
                 m_owed.end());
    if (withThumbnail)
        return;
    Owed owed{path, state, m_engine->owedScreenRequest(), QUuid()};
    // When the canvas shows the state already, its picture could not be used: a redraw would bring no other.
    const RenderResultPtr shown = m_engine->latestScreenResult();
    if (owed.redraw.isNull() || (shown && projectThumbnailSameState(shown->tree(), state)))
        renderAlone(owed);
    else
        LOG_INFO("ui_project-thumbnailer") << QStringLiteral("The thumbnail of") << path << QStringLiteral("waits for the canvas's redraw");
    m_owed.append(owed);
}

void ProjectThumbnailer::forgetOwed()
{
    for (const Owed &owed : qAsConst(m_owed))
        LOG_INFO("ui_project-thumbnailer") << QStringLiteral("The project is set aside before its picture was drawn:") << owed.path
                                   << QStringLiteral("keeps no thumbnail");
    m_owed.clear();
}

void ProjectThumbnailer::screenRequestAnswered()
{
    const RenderResultPtr picture = m_engine->latestScreenResult();
    // Read once, for every thumbnail owed of the state it shows.
    std::optional<QImage> shown;
    QList<std::pair<Owed, QImage>> made;
    for (int i = 0; i < m_owed.size();) {
        Owed &owed = m_owed[i];
        if (!owed.render.isNull()) {
            ++i;
            continue;
        }
        if (projectThumbnailShows(picture, owed.state)) {
            if (!shown)
                shown = screenThumbnail(*picture);
            if (!shown->isNull()) {
                made.append({m_owed.takeAt(i), *shown});
                continue;
            }
            // Its pixels could not be read.
            renderAlone(owed);
        } else if (!m_engine->screenRequestOwed(owed.redraw)) {
            // The redraw came, or was replaced by a later one, without a picture of the state.
            renderAlone(owed);
        }
        ++i;
    }
    for (const auto &thumbnail : qAsConst(made))
        write(thumbnail.first, thumbnail.second);
}

void ProjectThumbnailer::renderFinished(const RenderResultPtr &result)
{
    const auto found = std::find_if(m_owed.begin(), m_owed.end(),
                                    [&result](const Owed &owed) { return owed.render == result->requestId(); });
    if (found == m_owed.end())
        return;
    const Owed owed = *found;
    m_owed.erase(found);
    QImage thumbnail;
    QStringList reasons = result->failureTexts();
    if (reasons.isEmpty() && result->bitmap()) {
        thumbnail = projectThumbnailOf(result->bitmap(), *result);
        if (thumbnail.isNull())
            reasons.append(QStringLiteral("There is no memory for the thumbnail."));
    } else if (reasons.isEmpty()) {
        reasons.append(QStringLiteral("The render gave no picture."));
    }
    result->releaseBitmap();
    if (thumbnail.isNull()) {
        const QString reason = reasons.join(QStringLiteral(" "));
        LOG_WARNING("ui_project-thumbnailer") << QStringLiteral("No thumbnail for") << owed.path << reason;
        emit thumbnailNotMade(owed.path, reason);
        return;
    }
    write(owed, thumbnail);
}

void ProjectThumbnailer::renderAlone(Owed &owed)
{
    owed.render = QUuid::createUuid();
    LOG_INFO("ui_project-thumbnailer") << QStringLiteral("The thumbnail of") << owed.path << QStringLiteral("is rendered from the state saved");
    m_engine->requestRenderForThumbnail(owed.render, owed.state, projectThumbnailRenderSize(owed.state.canvasSize),
                                        Project::Export::BatchOutput::FitLetterbox);
}

void ProjectThumbnailer::write(const Owed &owed, const QImage &thumbnail)
{
    const QString reason = Project::ProjectFile::writeThumbnail(owed.path, QPixmap::fromImage(thumbnail));
    if (!reason.isEmpty())
        emit thumbnailNotMade(owed.path, reason);
}

QImage ProjectThumbnailer::screenThumbnail(const RenderResult &picture)
{
    const std::shared_ptr<RenderResultTexture> texture = picture.texture();
    // The result holds its texture: no render writes it while it is read here, and the read never waits
    // for the render under way.
    QString failure;
    const QByteArray texels = m_reader->read(texture->context(), texture->textureId(), texture->size(), &failure);
    FIBITMAP *bitmap = texels.isEmpty() ? nullptr : CLImage::halfTexelsToBitmap(texels, texture->size());
    QImage thumbnail;
    if (bitmap) {
        thumbnail = projectThumbnailOf(bitmap, picture);
        FreeImage_Unload(bitmap);
    }
    if (thumbnail.isNull())
        LOG_WARNING("ui_project-thumbnailer") << QStringLiteral("The canvas's picture could not be read for the thumbnail:")
                                      << (failure.isEmpty() ? QStringLiteral("There is no memory for the thumbnail.") : failure);
    return thumbnail;
}
