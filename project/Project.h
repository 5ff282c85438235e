#pragma once

#include "project/AssetItem.h"
#include "project/ColorManagement.h"
#include "project/Layer.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVector2D>
#include <QVariantMap>

#include <memory>

class QDir;
class QImage;
class QJsonObject;
class QUndoStack;

namespace Project {

class AssetManager;
class LayerItem;
class ProjectFile;
class ProjectTemplate;

namespace Export {
class BatchItem;
class BatchOutput;
class DestinationPrint;
class Format;
} // namespace Export

// The open document. Its name is also the namespace's: once this class is declared, "Project::X"
// written inside the namespace means a member of this class, so code (and what moc generates from
// it) in namespace Project and below names its neighbours unqualified or as "::Project::X".
//
// Canvas settings, the ordered layers, the export model kept with the document,
// the view state saved with it, its undo stack and its asset manager. Lives on the GUI thread.
class Project : public QObject
{
    Q_OBJECT
    // The asset manager knows the project only as a QObject: through these it stores and finds
    // image paths relative to the project file's folder.
    Q_PROPERTY(QString filePath READ filePath)
    Q_PROPERTY(QString lastSavePath READ lastSavePath)

public:
    explicit Project(QObject *parent = nullptr);
    Project(const ProjectTemplate &projectTemplate, QObject *parent = nullptr);
    Project(const QSize &size, QObject *parent = nullptr);
    ~Project() override;

    // The project file. save and open report failures through the project's signals.
    bool save(const QString &path, const QVariantMap &viewer);
    bool open(const QString &path, QVariantMap &viewer);
    QJsonObject toJson() const;
    static bool isCompatibleFile(const QString &path);
    static QImage readThumbnail(const QString &path);
    QDir filesFolder();

    QString name() const { return m_name; }
    QString filePath() const { return m_filePath; }
    QString lastSavePath() const { return m_lastSavePath; }

    bool modified() const { return m_modified; }
    void setModified(bool modified);
    QPixmap thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QPixmap &thumbnail);

    // Canvas.
    int templateId() const { return m_templateId; }
    void setTemplateId(int templateId);
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setCanvasSize(const QSize &size, bool render);
    int dpi() const { return m_dpi; }
    void setDpi(int dpi);
    QColor background() const { return m_background; }
    void setBackground(const QColor &background);
    ColorManagement::ColorProfile workspaceProfile() const { return m_workspaceProfile; }
    void setWorkspaceProfile(ColorManagement::ColorProfile profile);
    ColorManagement::RenderingIntent renderingIntent() const { return m_renderingIntent; }
    void setRenderingIntent(ColorManagement::RenderingIntent intent);
    bool layerToolHistogram() const { return m_layerToolHistogram; }
    void setLayerToolHistogram(bool on);

    // The size and mode of the next export render, set by the batch job; not part of the document.
    QSize exportSize() const { return m_exportSize; }
    void setExportSize(const QSize &size);
    int exportSizeMode() const { return m_exportSizeMode; }
    void setExportSizeMode(int mode);
    // Raised while layers are added in bulk, so adding does not ask to fit the canvas.
    void setAddingLayers(bool adding);

    // Export model.
    Layer *copyMetaFrom() const { return m_copyMetaFrom.data(); }
    void setCopyMetaFrom(Layer *layer);
    // Null until the export settings are first applied.
    Export::Format *exportFormat() const;
    void setExportFormat(Export::Format *format);
    Export::DestinationPrint *printSettings() const { return m_printSettings; }
    void setPrintSettings(Export::DestinationPrint *printSettings);
    const QList<Export::BatchItem *> &batchItems() const { return m_batchItems; }
    const QList<Export::BatchOutput *> &batchOutputs() const { return m_batchOutputs; }
    void addBatchItem(Export::BatchItem *item);
    // Puts an export item back at the index it had (clamped to the list), as undoing its removal does.
    void insertBatchItem(int index, Export::BatchItem *item);
    void removeBatchItem(Export::BatchItem *item);
    void addBatchOutput(Export::BatchOutput *output);
    void addBatchOutputs(const QList<Export::BatchOutput *> &outputs);
    // Puts outputs back, each at its index, taken in ascending order so each lands where it was.
    void insertBatchOutputs(const QList<QPair<int, Export::BatchOutput *>> &outputs);
    void removeBatchOutput(Export::BatchOutput *output);
    void removeBatchOutputs(const QList<Export::BatchOutput *> &outputs);
    void updateBatchOutputs(const QList<Export::BatchOutput *> &outputs);

    QUndoStack *undoStack() const { return m_undoStack; }
    std::weak_ptr<AssetManager> assetManager() const { return m_assetManager; }

    // Layer list; index 0 is the top of the stack.
    const QList<LayerPtr> &layers() const { return m_layers; }
    int layerCount() const { return m_layers.size(); }
    bool hasLayers() const { return !m_layers.isEmpty(); }
    int indexOfLayer(LayerPtr layer) const { return m_layers.indexOf(layer); }
    LayerPtr layerById(const QUuid &id) const;
    QList<LayerPtr> multiItemLayers() const;
    int itemCount() const { return m_itemCount; }
    void addLayer(LayerPtr layer, int index);
    void addLayers(const QList<QPair<int, LayerPtr>> &layers);
    void removeLayer(LayerPtr layer);
    void removeLayers(const QList<LayerPtr> &layers);
    void clearLayers();
    void updateLayers(const QList<LayerPtr> &layers);
    // An image layer for the file, added above the first selected layer as one undo entry;
    // importFailed when the file cannot be read as an image.
    void addImageLayer(const QString &filePath, bool adding = false);
    // Adds the layer at the index as one undo entry, with the canvas change that the answer to the canvas
    // size question a first picture raises makes while it is added.
    void pushLayerAdd(LayerPtr layer, int index, bool adding);
    // The layer being added whose size the canvas size question asks about (canvasSizeMismatch); null
    // outside that question. It is not in the list yet.
    LayerPtr layerAskingForCanvas() const { return m_layerAskingForCanvas; }

    // Selection; the selected state is each layer's own.
    int selectedLayerCount() const;
    bool hasSelectedLayers() const;
    QList<LayerPtr> selectedLayers() const;
    LayerPtr firstSelectedLayer() const;
    int firstSelectedIndex(int defaultIndex) const;
    void clearLayerSelection();
    void selectLayer(LayerPtr layer, bool exclusive);
    void selectLayers(const QList<int> &indexes);

    // Item count upkeep, connected to every multi-item layer in the list.
    void layerItemAdded();
    void layerItemRemoved(LayerItem *item);

    // View state saved with the document.
    static QMap<float, QString> zoomLevels();
    bool zoomToFit() const { return m_zoomToFit; }
    void setZoomToFit(bool on);
    float zoomLevelFixed() const { return m_fixedZoom; }
    void setZoomLevelFixed(float zoom, bool rescalePan);
    float zoomLevel() const { return m_zoomToFit ? m_fitZoom : m_fixedZoom; }
    float computeFitZoom(const QSize &viewport);
    float updateFitZoom(const QSize &viewport);
    float fitZoom() const { return m_unclampedFitZoom; }
    QVector2D panOffset() const { return m_panOffset; }
    void setPanOffset(const QVector2D &offset);
    int viewerMode() const { return m_viewerMode; }
    void setViewerMode(int mode);
    void zoomIn();
    void zoomOut();

signals:
    void fontsNotFound(QList<QPair<QString, QString>> layersAndFonts);
    void assetsNotFound(QList<AssetItemPtr> assets);
    void importFailed(QString error, QString filename = QString());
    void layersChanged();
    void layersReordered();
    void layerMaskChanged();
    void layerEffectsChanged();
    void layerSelectionChanged();
    void layerAdded(LayerPtr layerAdded);
    void layerRemoved(LayerPtr layerRemoved);
    void canvasSizeChanged(int width, int height);
    void canvasBackgroundChanged(QColor newBackground);
    void canvasDPIChanged(int dpi);
    void canvasSizeMismatch(int requiredWidth, int requiredHeight);
    void workspaceProfileChanged(ColorManagement::ColorProfile newWorkspaceProfile);
    void renderingIntentChanged(ColorManagement::RenderingIntent newRenderingIntent);
    void panChanged(QVector2D newPanVector);
    void viewerModeChanged(int newViewerMode);
    void zoomLevelFixedChanged(float newZoomLevel);
    void zoomToFitChanged(bool shouldZoomToFit);
    void batchOutputsChanged();
    void batchItemsChanged();
    void projectLoaded();
    void projectNotWritable(QString filename, QString reason);
    void projectNotReadable(QString filename, QString error);
    void projectVersionWarning(QString filename, QString version);
    void projectDirNotWritable(QString path);
    void renderChanged();

public slots:
    void batchOutputsStateChanged();
    void layerStateChanged();
    void layerRenderChanged();

private:
    // Reads and writes the members directly: loading must not emit or mark anything.
    friend class ProjectFile;

    void setUp();
    void applyInitialCanvasSize(int width, int height);
    void chooseDefaultName();
    void connectBatchOutput(Export::BatchOutput *output);
    void disconnectBatchOutput(Export::BatchOutput *output);
    void listBatchItem(int index, Export::BatchItem *item);
    void connectLayer(LayerPtr layer);
    void disconnectLayer(LayerPtr layer);
    void markModified() { m_modified = true; }

    QString m_name;
    QString m_filePath;
    QString m_lastSavePath;
    bool m_modified = false;
    QPixmap m_thumbnail;
    QUndoStack *m_undoStack = nullptr;
    int m_templateId = 1000;
    QColor m_background = QColor(0, 0, 0, 0);
    int m_width = 1200;
    int m_height = 1800;
    int m_dpi = 300;
    QSize m_exportSize = QSize(0, 0);
    int m_exportSizeMode = 0;
    ColorManagement::ColorProfile m_workspaceProfile = ColorManagement::SRGB;
    ColorManagement::RenderingIntent m_renderingIntent = ColorManagement::PERCEPTUAL;
    bool m_zoomToFit = true;
    float m_fitZoom = 1.0f;
    float m_fixedZoom = 1.0f;
    QVector2D m_panOffset;
    int m_viewerMode = 1;
    float m_unclampedFitZoom = 1.0f;
    bool m_layerToolHistogram = true;
    bool m_addingLayers = false;
    LayerPtr m_layerAskingForCanvas = nullptr;
    // Guarded: an output may have been handed the same format object and freed it.
    QPointer<Export::Format> m_exportFormat;
    Export::DestinationPrint *m_printSettings = nullptr;
    QList<Export::BatchOutput *> m_batchOutputs;
    QPointer<Layer> m_copyMetaFrom;
    QList<Export::BatchItem *> m_batchItems;
    std::shared_ptr<AssetManager> m_assetManager;
    QList<LayerPtr> m_layers;
    int m_itemCount = 0;
    // Print settings and outputs handed over without a parent; freed with the project.
    QList<QPointer<QObject>> m_adopted;
    // Where images pasted before the first save wait; empty when none is waiting.
    QString m_scratchFilesFolder;
};

using ProjectPtr = Project *;
// Views and editors hold the project this way: it reads as null once the project is gone.
using ProjectWeakPtr = QPointer<Project>;

} // namespace Project
