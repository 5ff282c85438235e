#pragma once

#include "project/Layer.h"
#include "project/LayerItem.h"

#include <QList>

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

    // Null items are not taken into the list.
    void appendItem(LayerItemPtr item);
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

signals:
    void itemAdded(LayerItemPtr item);
    void itemRemoved(LayerItemPtr item);
    void itemStateChanged(LayerItemPtr item);
    void itemsChanged();
    void itemSelectedChanged();

private:
    int m_currentIndex = 0;
    QList<LayerItemPtr> m_items;
    int m_exportIndex = 0;
    ExportMode m_exportMode = All;
};

} // namespace Project
