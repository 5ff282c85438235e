/*
 * Turns layers into one run of bytes for the clipboard and builds layers from it again, mostly
 * through Qt's property system. A record is the layer's type and a body: a counted list of
 * property names and values, the two display modes, the effects and the masks. A body is first
 * read and checked in full into LayerClipboardBody and only then applied, so a refused one changes
 * no layer. The stream operators carry a body alone; LayerClipboard puts the type in front and
 * handles several records in a row. Writer and reader must agree field by field and in order.
 */
#include "project/LayerClipboard.h"

#include "project/Project.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "project/AdjustmentLayer.h"
#include "project/AssetException.h"
#include "project/AssetManager.h"
#include "project/ClipboardValueReader.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/MultiLayer.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/effects/Effect.h"
#include "project/masks/Mask.h"

#include <QDataStream>
#include <QMetaProperty>
#include <QPointF>
#include <QSize>
#include <QVariantMap>
#include <QVector2D>
#include <QVector>

#include <cmath>

namespace Project {

namespace {

// Names kept out of the property list. The display modes travel after it as plain integers; the
// two names are not carried, so a pasted layer keeps the name it was created with. The writer
// takes 4 off its count for exactly these, so a change here needs the same change there, and the
// reader refuses a record that lists one.
bool layerClipboardSkipped(const QString &name)
{
    return name == QLatin1String("objectName") || name == QLatin1String("name") || name == QLatin1String("maskDisplayMode")
        || name == QLatin1String("effectsDisplayMode");
}

// Takes the number straight from the variant's storage as an int; a variant without data gives 0.
QVariant layerClipboardStreamValue(const QMetaProperty &property, const QVariant &value)
{
    // Enumerations and flags travel as plain integers; their own types have no stream form.
    if (property.isEnumType())
        return QVariant(value.constData() ? *static_cast<const int *>(value.constData()) : 0);
    return value;
}

// Judges a value before it is written to its property: a bad one found only while applying would
// leave the layer half changed.
bool layerClipboardValueFits(const QMetaProperty &property, const QVariant &value)
{
    if (property.isEnumType()) {
        if (value.userType() != QMetaType::Int)
            return false;
        const QMetaEnum enumerator = property.enumerator();
        const int number = value.toInt();
        // A plain enumeration takes only numbers that have a key: for blendMode 20 passes and 21
        // is refused.
        if (!enumerator.isFlag())
            return enumerator.valueToKey(number) != nullptr;
        // Flags can be combined, so the bits are tested and not the keys. For flips the keys 0, 1
        // and 2 give known = 3: the number 3 (both flips) passes, while 4 has a bit outside and is
        // refused.
        int known = 0;
        for (int i = 0; i < enumerator.keyCount(); ++i)
            known |= enumerator.value(i);
        return (number & ~known) == 0;
    }
    if (value.userType() != property.userType())
        return false;
    // A value of the right type can still be NaN or infinite, also in one half of a point or
    // vector. Types not listed here pass on their type alone.
    switch (value.userType()) {
    case QMetaType::Float:
        return std::isfinite(value.toFloat());
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    case QMetaType::QPointF: {
        const QPointF point = value.toPointF();
        return std::isfinite(point.x()) && std::isfinite(point.y());
    }
    case QMetaType::QVector2D: {
        const QVector2D vector = value.value<QVector2D>();
        return std::isfinite(vector.x()) && std::isfinite(vector.y());
    }
    default:
        return true;
    }
}

// A body read whole and checked before anything of it reaches a layer. Owns the effects and masks
// it read until they are handed over.
class LayerClipboardBody
{
public:
    LayerClipboardBody() = default;
    // A copy would own the same effects and masks, and both destructors would delete them.
    LayerClipboardBody(const LayerClipboardBody &) = delete;
    LayerClipboardBody &operator=(const LayerClipboardBody &) = delete;
    // Whatever is still in the lists was not handed to a layer, as after a refusal halfway through
    // the record.
    ~LayerClipboardBody()
    {
        qDeleteAll(effects);
        qDeleteAll(masks);
    }

    QVector<QPair<QMetaProperty, QVariant>> properties;
    // Set by an items entry even when its list is empty, so that applying can tell "no items" from
    // "not mentioned" and leave the layer's items alone in the second case.
    bool hasItems = false;
    // Image items: asset id and file path; text items: the text.
    QList<QStringList> items;
    qint32 maskDisplayMode = 0;
    qint32 effectsDisplayMode = 0;
    QList<EffectPtr> effects;
    QList<MaskPtr> masks;
};

// Keeps an error the stream already has, and returns false so that a caller can refuse and leave
// in one statement.
bool layerClipboardRefuse(QDataStream &stream)
{
    if (stream.status() == QDataStream::Ok)
        stream.setStatus(QDataStream::ReadCorruptData);
    return false;
}

// Counts come from the data and drive loops, so a negative or oversized one is stopped before the
// first entry is read.
bool layerClipboardCountFits(qint32 count)
{
    return count >= 0 && count <= LayerClipboard::maximumCount;
}

// Reads a mask entry (type name and body) into a new mask without a parent; null when refused.
MaskPtr layerClipboardReadMask(QDataStream &stream)
{
    QString typeName;
    stream >> typeName;
    if (stream.status() != QDataStream::Ok)
        return nullptr;
    // Unknown names would otherwise make a mask of the default kind and misread its body.
    const bool known = typeName == QLatin1String("Path") || maskKindNames.contains(typeName);
    MaskPtr mask = known ? Masks::Mask::createByTypeName(typeName, nullptr) : nullptr;
    if (!mask) {
        LOG_WARNING("project") << QStringLiteral("Clipboard mask of unknown type") << typeName;
        layerClipboardRefuse(stream);
        return nullptr;
    }
    stream >> *mask;
    // A mask cut off halfway is freed here, so a caller gets either a whole mask, which it then
    // owns, or null.
    if (stream.status() != QDataStream::Ok) {
        delete mask;
        return nullptr;
    }
    return mask;
}

// The body of an effect whose plug-in is missing is read and dropped, so the records after it
// stay readable.
bool layerClipboardSkipEffectBody(QDataStream &stream)
{
    // The body is a map of plain values, then a count and that many masks. No length stands in
    // front of it, so it can only be passed by reading it through; the masks are made just to move
    // the stream on.
    QVariantMap values;
    qint32 count = 0;
    if (!ClipboardValueReader(stream).readPlainMap(values))
        return false;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (!layerClipboardCountFits(count))
        return layerClipboardRefuse(stream);
    for (qint32 i = 0; i < count; ++i) {
        MaskPtr mask = layerClipboardReadMask(stream);
        if (!mask)
            return false;
        delete mask;
    }
    return true;
}

// Needs only the meta-object of the kind, so a record can be checked before its layer exists. On
// false, what was read so far stays in body and is freed with it.
bool layerClipboardReadBody(QDataStream &stream, const QMetaObject *meta, Layer::LayerType type, LayerClipboardBody &body)
{
    const bool multi = type == Layer::Image || type == Layer::Text;
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return false;
    // The writer lists a property once, so a count above the number of properties cannot come from
    // a valid body.
    if (count < 0 || count > meta->propertyCount())
        return layerClipboardRefuse(stream);
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        stream >> name;
        if (stream.status() != QDataStream::Ok)
            return false;
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index < 0 || layerClipboardSkipped(name)) {
            LOG_WARNING("project") << QStringLiteral("Clipboard layer property unknown:") << name;
            return layerClipboardRefuse(stream);
        }
        if (name == QLatin1String("items")) {
            // Only image and text layers have items, and a second list would be appended to the
            // first.
            if (!multi || body.hasItems)
                return layerClipboardRefuse(stream);
            body.hasItems = true;
            qint32 itemCount = 0;
            stream >> itemCount;
            if (stream.status() != QDataStream::Ok)
                return false;
            // Every item takes at least the length of its text.
            if (!layerClipboardCountFits(itemCount) || !ClipboardValueReader::countFits(stream, quint64(itemCount), 4))
                return layerClipboardRefuse(stream);
            for (qint32 j = 0; j < itemCount; ++j) {
                QStringList entry;
                QString first;
                stream >> first;
                entry.append(first);
                // An image item is two strings and a text item one; reading the wrong number would
                // shift everything after it.
                if (type == Layer::Image) {
                    QString path;
                    stream >> path;
                    entry.append(path);
                }
                if (stream.status() != QDataStream::Ok)
                    return false;
                body.items.append(entry);
            }
            continue;
        }
        // Enumerations travel as plain integers; every other value as its property's own type.
        const QMetaProperty property = meta->property(index);
        QVariant value;
        if (!ClipboardValueReader(stream).read(property.isEnumType() ? int(QMetaType::Int) : property.userType(), value))
            return false;
        if (!layerClipboardValueFits(property, value)) {
            LOG_WARNING("project") << QStringLiteral("Clipboard layer value does not fit") << name;
            return layerClipboardRefuse(stream);
        }
        body.properties.append(qMakePair(property, value));
    }

    stream >> body.maskDisplayMode >> body.effectsDisplayMode;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (body.maskDisplayMode < Layer::Apply || body.maskDisplayMode > Layer::DisableAll
        || body.effectsDisplayMode < Layer::ApplyAll || body.effectsDisplayMode > Layer::Disable)
        return layerClipboardRefuse(stream);

    qint32 effectCount = 0;
    stream >> effectCount;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (!layerClipboardCountFits(effectCount))
        return layerClipboardRefuse(stream);
    for (qint32 i = 0; i < effectCount; ++i) {
        QString effectId;
        stream >> effectId;
        if (stream.status() != QDataStream::Ok)
            return false;
        EffectPtr effect = Layer::createEffect(effectId);
        if (!effect) {
            // The layer is kept without this effect, and the record still counts as good.
            if (!layerClipboardSkipEffectBody(stream))
                return false;
            continue;
        }
        // Appended before its body is read, so that body frees it if the read fails.
        body.effects.append(effect);
        stream >> *effect;
        if (stream.status() != QDataStream::Ok)
            return false;
    }

    qint32 maskCount = 0;
    stream >> maskCount;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (!layerClipboardCountFits(maskCount))
        return layerClipboardRefuse(stream);
    for (qint32 i = 0; i < maskCount; ++i) {
        MaskPtr mask = layerClipboardReadMask(stream);
        if (!mask)
            return false;
        body.masks.append(mask);
    }
    return true;
}

// Replaces the layer's items with those of the body. An image item whose asset cannot be had is
// dropped and the others stay, so the layer can end up with none; LayerClipboard::read checks for
// that.
void layerClipboardApplyItems(MultiLayer &layer, const LayerClipboardBody &body)
{
    QList<LayerItemPtr> items;
    if (layer.type() == Layer::Text) {
        for (const QStringList &entry : body.items)
            items.append(new TextLayerItem(entry.value(0), &layer));
    } else {
        // Pasting within a project finds the asset by its id; elsewhere its file is registered.
        const auto *project = qobject_cast<const Project *>(layer.parent());
        // Null when the layer's parent is no Project or the manager is gone. Otherwise the shared
        // pointer keeps the manager alive for the whole loop.
        const std::shared_ptr<AssetManager> manager = project ? project->assetManager().lock() : nullptr;
        for (const QStringList &entry : body.items) {
            if (!manager) {
                LOG_WARNING("project") << QStringLiteral("Pasted image item dropped: the layer has no project") << entry.value(1);
                continue;
            }
            AssetItemPtr asset = manager->assetById(QUuid(entry.value(0)));
            if (!asset) {
                try {
                    asset = manager->assetForFile(entry.value(1));
                } catch (const AssetException &error) {
                    LOG_WARNING("project") << QStringLiteral("Pasted image item dropped:") << entry.value(1) << QString::fromUtf8(error.what());
                    continue;
                }
            }
            items.append(new ImageLayerItem(asset, &layer));
        }
    }
    // Fetched before setItems, after which the layer lists the new items. The old ones are deleted
    // only once they are replaced, so the layer is not left listing deleted items.
    const QList<LayerItemPtr> previous = layer.items();
    layer.setItems(items);
    for (LayerItemPtr item : previous) {
        if (!items.contains(item))
            delete item;
    }
}

// Writes a checked body to the layer and takes the effects and masks out of it. Nothing here
// removes effects or masks the layer already has; those of the body are added to them.
void layerClipboardApply(Layer &layer, LayerClipboardBody &body)
{
    if (body.hasItems) {
        if (auto *multi = qobject_cast<MultiLayer *>(&layer))
            layerClipboardApplyItems(*multi, body);
    }
    // A spacing metric resets the spacing when it changes, so the spacing is applied after it.
    QVector<QPair<QMetaProperty, QVariant>> deferred;
    for (const auto &entry : qAsConst(body.properties)) {
        if (qstrcmp(entry.first.name(), "letterSpacing") == 0)
            deferred.append(entry);
        else
            entry.first.write(&layer, entry.second);
    }
    for (const auto &entry : qAsConst(deferred))
        entry.first.write(&layer, entry.second);

    layer.setMaskDisplayMode(Layer::MaskDisplayMode(body.maskDisplayMode));
    layer.setEffectsDisplayMode(Layer::EffectsDisplayMode(body.effectsDisplayMode));
    QList<QPair<int, EffectPtr>> effects;
    for (EffectPtr effect : qAsConst(body.effects))
        effects.append(qMakePair(effects.size(), effect));
    // The layer takes these over, so the list is emptied first; otherwise the destructor of body
    // would delete effects that are in use. The masks below follow the same rule. The indices
    // count up from 0 and keep the order of the record.
    body.effects.clear();
    if (!effects.isEmpty())
        layer.addEffects(effects);
    QList<QPair<int, MaskPtr>> masks;
    for (MaskPtr mask : qAsConst(body.masks))
        masks.append(qMakePair(masks.size(), mask));
    body.masks.clear();
    if (!masks.isEmpty())
        layer.addMasks(masks);
}

void layerClipboardWriteBody(QDataStream &stream, const Layer &layer)
{
    const QMetaObject *meta = layer.metaObject();
    const auto *multi = qobject_cast<const MultiLayer *>(&layer);
    // The 4 are the names layerClipboardSkipped leaves out. Layer's own 15 properties and
    // QObject's objectName make 16, so 12 entries are announced, plus those a kind adds. An items
    // entry counts as one. A wrong number would make the reader take the display modes for a
    // property name, or the reverse.
    stream << qint32(meta->propertyCount() - 4);
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (layerClipboardSkipped(name))
            continue;
        stream << name;
        if (multi && name == QLatin1String("items")) {
            const QList<LayerItemPtr> items = multi->items();
            stream << qint32(items.size());
            for (LayerItemPtr item : items) {
                if (layer.type() == Layer::Text) {
                    stream << static_cast<TextLayerItem *>(item)->text();
                } else {
                    const auto *imageItem = static_cast<ImageLayerItem *>(item);
                    const AssetItemPtr asset = imageItem->asset();
                    // An item without an asset writes a null id, so that the entry still has its
                    // two strings.
                    stream << (asset ? asset->id() : QUuid()).toString() << imageItem->fileName();
                }
            }
            continue;
        }
        // The stored scale, not the one an image layer's fill mode computes from it: the pasted
        // layer gets its fill mode back from its own entry, and the stored scale with it.
        if (name == QLatin1String("scale"))
            stream << QVariant::fromValue(layer.Layer::scale());
        else
            stream << layerClipboardStreamValue(property, property.read(&layer));
    }
    stream << qint32(layer.maskDisplayMode()) << qint32(layer.effectsDisplayMode());
    const QList<EffectPtr> effects = layer.effects();
    stream << qint32(effects.size());
    for (EffectPtr effect : effects)
        stream << effect->type() << *effect;
    const QList<MaskPtr> masks = layer.masks();
    stream << qint32(masks.size());
    for (MaskPtr mask : masks)
        stream << Masks::Mask::typeName(mask->type()) << *mask;
}

// The body does not say which kind of layer wrote it, so the layer passed in must be of that kind.
// A refused body leaves the layer as it was.
QDataStream &layerClipboardReadInto(QDataStream &stream, Layer &layer)
{
    LayerClipboardBody body;
    if (layerClipboardReadBody(stream, layer.metaObject(), layer.type(), body))
        layerClipboardApply(layer, body);
    return stream;
}

// Gives the reader the property table of a kind from its number alone. Null for other numbers also
// keeps them from being cast to LayerType.
const QMetaObject *layerClipboardMetaObject(int type)
{
    switch (type) {
    case Layer::Image:
        return &ImageLayer::staticMetaObject;
    case Layer::Solid:
        return &SolidLayer::staticMetaObject;
    case Layer::Text:
        return &TextLayer::staticMetaObject;
    case Layer::Adjustment:
        return &AdjustmentLayer::staticMetaObject;
    default:
        return nullptr;
    }
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const Layer &layer)
{
    layerClipboardWriteBody(stream, layer);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, Layer &layer)
{
    return layerClipboardReadInto(stream, layer);
}

// Same form as for a plain Layer: the body writer finds out for itself whether the layer has
// items.
QDataStream &operator<<(QDataStream &stream, const MultiLayer &layer)
{
    layerClipboardWriteBody(stream, layer);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, MultiLayer &layer)
{
    return layerClipboardReadInto(stream, layer);
}

// Records follow one another without a count or an end mark; the reader goes on until the data
// ends. An empty list gives an empty array.
QByteArray LayerClipboard::write(const QList<LayerPtr> &layers)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    for (LayerPtr layer : layers) {
        stream << qint32(layer->type());
        layerClipboardWriteBody(stream, *layer);
    }
    return data;
}

// Returns the layers that could be read, in the order of the records. complete turns false when a
// record is refused, but not when only an effect or some of the image items were dropped. Empty
// data gives an empty list and counts as complete.
QList<LayerPtr> LayerClipboard::read(const QByteArray &data, Project *project, bool *complete)
{
    QList<LayerPtr> layers;
    bool whole = true;
    QDataStream stream(data);
    while (!stream.atEnd()) {
        qint32 type = -1;
        stream >> type;
        const QMetaObject *meta = layerClipboardMetaObject(type);
        // Both tests are needed: a read past the end sets type to 0, which is Image and has a
        // meta-object.
        if (stream.status() != QDataStream::Ok || !meta) {
            LOG_WARNING("project") << QStringLiteral("Clipboard layer record of unknown type") << type << QStringLiteral("refused.");
            whole = false;
            break;
        }
        LayerClipboardBody body;
        // Without a length per record there is no way to find the next one after a failure, so
        // reading stops; the layers before it are kept.
        if (!layerClipboardReadBody(stream, meta, Layer::LayerType(type), body)) {
            LOG_WARNING("project") << QStringLiteral("Clipboard layer record refused, status") << int(stream.status());
            whole = false;
            break;
        }
        // Made only after the body has passed, so a refused record leaves no half-filled layer in
        // the project.
        LayerPtr layer = Layer::create(Layer::LayerType(type), project);
        layerClipboardApply(*layer, body);
        const auto *multi = qobject_cast<MultiLayer *>(layer);
        // Reached when the record had no items or when each of them was dropped while applying.
        if (multi && multi->itemCount() == 0) {
            // The record is whole, so the ones after it can still be read.
            LOG_WARNING("project") << QStringLiteral("Clipboard layer record without usable items refused.");
            delete layer;
            whole = false;
            continue;
        }
        layers.append(layer);
    }
    if (complete)
        *complete = whole;
    return layers;
}

} // namespace Project
