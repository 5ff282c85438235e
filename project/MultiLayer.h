#pragma once

#include "project/Layer.h"
#include "project/LayerItem.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QUuid>
#include <QVector2D>

namespace Project {

// A layer with several contents (items), one of them current and shown; a batch export renders
// either all of them in turn or the single one at the export index.
class MultiLayer : public Layer
{
    Q_OBJECT
    Q_PROPERTY(QList<ProjectLayerItemPtr> items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY itemsChanged)
    Q_PROPERTY(int exportIndex READ exportIndex WRITE setExportIndex)
    Q_PROPERTY(ExportMode exportMode READ exportMode WRITE setExportMode)

public:
    enum ExportMode { All = 0, Single = 1 };
    Q_ENUM(ExportMode)

    // How the layer draws with one of its items shown, whether or not that item is the current one.
    struct ItemView
    {
        int contentWidth = 0;
        int contentHeight = 0;
        QVector2D scale;
        // Names the item's pixels as laid out for the canvas: equal ids, equal pixels.
        QUuid textureId;
        // Text layers: the text's coverage on the canvas; null for other layers, and when not asked for.
        QImage image;
    };

    explicit MultiLayer(QObject *parent = nullptr);
    // Destroys the items still in the list; items taken out belong to whoever took them.
    ~MultiLayer() override;

    bool isMulti() const override;

    virtual void setCurrentIndex(int index);
    // Throws std::runtime_error for a null item. The last item is never removed.
    virtual void removeItem(LayerItemPtr item);
    virtual void notifyItemState(LayerItemPtr item);
    virtual void itemContentChanged();
    virtual void itemRenderChanged();

    // Null items are not taken into the list. The item appended becomes the current one.
    void appendItem(LayerItemPtr item);
    // Puts the item at index (within the list); the item shown stays shown.
    void insertItem(int index, LayerItemPtr item);
    QList<LayerItemPtr> items() const { return m_items; }
    void setItems(const QList<LayerItemPtr> &items);
    int itemCount() const { return m_items.size(); }
    // Null outside the list.
    LayerItemPtr item(int index) const;
    int currentIndex() const { return m_currentIndex; }
    LayerItemPtr currentItem() const { return item(m_currentIndex); }
    QUuid currentItemId() const;
    int exportIndex() const { return m_exportIndex; }
    void setExportIndex(int index);
    ExportMode exportMode() const { return m_exportMode; }
    void setExportMode(ExportMode mode);
    // The export index is not kept within the list when items go; these answer null for an
    // index that no longer names an item.
    LayerItemPtr exportItem() const { return item(m_exportIndex); }
    QUuid exportItemId() const;
    int indexOfItem(LayerItemPtr item) const { return m_items.indexOf(item); }
    int indexOfItemId(const QUuid &id) const;
    bool hasItem(const QUuid &id) const { return indexOfItemId(id) >= 0; }
    // The item at index as it would draw on a canvas of that size, worked out without making it current
    // or changing anything else of the layer: renders of another item than the one shown (a batch
    // job's) read this instead of the layer's own size, scale and texture. withImage draws a text's
    // coverage too. This base serves layers whose items all draw alike: it answers the layer's own state.
    virtual ItemView itemView(int index, const QSize &canvas, bool withImage) const;

signals:
    void itemAdded(LayerItemPtr item);
    void itemRemoved(LayerItemPtr item);
    void itemStateChanged(LayerItemPtr item);
    void itemsChanged();
    void itemSelectedChanged();

protected:
    // The item shown may be another one: the current index or the list of items changed. Called before
    // the change is announced, so that whatever follows the item shown is up to date when it is.
    virtual void shownItemChanged() {}

private:
    void announceAddedItem(LayerItemPtr item);

    int m_currentIndex = 0;
    QList<LayerItemPtr> m_items;
    int m_exportIndex = 0;
    ExportMode m_exportMode = All;
};

} // namespace Project
