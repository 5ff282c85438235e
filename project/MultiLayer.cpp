/*
 * Keeps a layer's list of items together with the index of the shown one and the export choice.
 * Changes to the list or the current index follow one sequence: adjust the index, call the
 * shownItemChanged hook, renew the texture id, then emit the signals. Listeners therefore find the
 * list and index already settled. The mutators keep null out of the list, which lets lookups by id
 * dereference entries unchecked.
 */
#include "project/MultiLayer.h"

#include <stdexcept>

namespace Project {

static void multiLayerRegisterMetaTypes()
{
    // The static initialiser runs once, on the first construction; later layers pass straight
    // through. Both typedefs name the same pointer type, but signals and properties are recorded
    // under the spelling used in their declarations, so each spelling is registered.
    static const bool registered = [] {
        qRegisterMetaType<LayerItemPtr>("LayerItemPtr");
        qRegisterMetaType<ProjectLayerItemPtr>("ProjectLayerItemPtr");
        qRegisterMetaType<QList<ProjectLayerItemPtr>>("QList<ProjectLayerItemPtr>");
        return true;
    }();
    Q_UNUSED(registered)
}

MultiLayer::MultiLayer(QObject *parent)
    : Layer(parent)
{
    multiLayerRegisterMetaTypes();
}

MultiLayer::~MultiLayer()
{
    qDeleteAll(m_items);
}

bool MultiLayer::isMulti() const
{
    return true;
}

void MultiLayer::setCurrentIndex(int index)
{
    if (index == m_currentIndex || index < 0 || index >= m_items.size())
        return;
    m_currentIndex = index;
    shownItemChanged();
    newTextureId();
    emit stateChanged();
    emit itemSelectedChanged();
    emit renderChanged();
}

void MultiLayer::removeItem(LayerItemPtr item)
{
    if (!item)
        throw std::runtime_error("Cannot remove null item");
    // This silent return comes before the membership check, so with one item left any non-null
    // argument is ignored.
    if (m_items.size() == 1)
        return;
    const int index = m_items.indexOf(item);
    if (index < 0)
        return;
    m_items.removeAt(index);
    // Removing the last of three items while it is shown takes the index from 2 to 1, back inside
    // the list.
    if (m_currentIndex >= m_items.size())
        --m_currentIndex;
    shownItemChanged();
    newTextureId();
    // The item is out of the list but not destroyed, so receivers can still use the pointer.
    emit itemRemoved(item);
    emit stateChanged();
    emit renderChanged();
}

void MultiLayer::notifyItemState(LayerItemPtr item)
{
    emit itemStateChanged(item);
}

void MultiLayer::itemContentChanged()
{
    newTextureId();
    emit stateChanged();
}

void MultiLayer::itemRenderChanged()
{
    newTextureId();
    emit renderChanged();
}

void MultiLayer::appendItem(LayerItemPtr item)
{
    if (!item)
        return;
    // The old size is the index the new item gets, so it must be read before the append.
    m_currentIndex = m_items.size();
    m_items.append(item);
    announceAddedItem(item);
}

void MultiLayer::insertItem(int index, LayerItemPtr item)
{
    if (!item)
        return;
    // A negative index inserts at the front, one past the end appends.
    index = qBound(0, index, m_items.size());
    m_items.insert(index, item);
    // With item 1 shown, an insertion at 0 or 1 pushes it to 2, and the index follows. The first
    // item put into an empty list must stay at index 0, hence the size test.
    if (m_items.size() > 1 && index <= m_currentIndex)
        ++m_currentIndex;
    announceAddedItem(item);
}

void MultiLayer::announceAddedItem(LayerItemPtr item)
{
    shownItemChanged();
    newTextureId();
    emit itemAdded(item);
    emit stateChanged();
    emit renderChanged();
}

void MultiLayer::setItems(const QList<LayerItemPtr> &items)
{
    // A list that shares its storage with the current one has the same entries, so copying and
    // filtering are skipped; the signals are still sent.
    if (!m_items.isSharedWith(items)) {
        m_items = items;
        // Every reader of the list takes its entries as items.
        m_items.removeAll(nullptr);
    }
    // An index that still fits is kept, even though it may now name a different item.
    if (m_currentIndex >= m_items.size())
        m_currentIndex = 0;
    shownItemChanged();
    newTextureId();
    emit itemsChanged();
    emit stateChanged();
}

LayerItemPtr MultiLayer::item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

MultiLayer::ItemView MultiLayer::itemView(int index, const QSize &canvas, bool withImage) const
{
    Q_UNUSED(index)
    Q_UNUSED(canvas)
    Q_UNUSED(withImage)
    ItemView view;
    view.contentWidth = contentWidth();
    view.contentHeight = contentHeight();
    view.scale = scale();
    view.textureId = textureId();
    return view;
}

QUuid MultiLayer::currentItemId() const
{
    const LayerItemPtr current = currentItem();
    return current ? current->id() : QUuid();
}

void MultiLayer::setExportIndex(int index)
{
    if (m_exportIndex == index)
        return;
    m_exportIndex = index;
    emit stateChanged();
}

void MultiLayer::setExportMode(ExportMode mode)
{
    if (m_exportMode == mode)
        return;
    m_exportMode = mode;
    emit stateChanged();
}

QUuid MultiLayer::exportItemId() const
{
    const LayerItemPtr exported = exportItem();
    return exported ? exported->id() : QUuid();
}

int MultiLayer::indexOfItemId(const QUuid &id) const
{
    // The first match wins if two items carry the same id.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->id() == id)
            return i;
    }
    return -1;
}

} // namespace Project
