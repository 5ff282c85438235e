#pragma once

// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetNotifications.h"

#include "project/Layer.h"

#include <QByteArray>
#include <QList>

class QDataStream;

namespace Project {

class MultiLayer;
class Project;

// Clipboard bodies of layers: every property by name and value, then the display modes, the
// effects and the masks; image and text layers carry their items in place of the items value.
// Reading refuses a truncated body, an absurd count, an unknown property, mask type or
// value, setting the stream's status; a refused body changes nothing on the layer.
QDataStream &operator<<(QDataStream &stream, const Layer &layer);
QDataStream &operator>>(QDataStream &stream, Layer &layer);
QDataStream &operator<<(QDataStream &stream, const MultiLayer &layer);
QDataStream &operator>>(QDataStream &stream, MultiLayer &layer);

// The layer records of the clipboard under the layer MIME type: one record (type, body) per layer,
// no header and no count.
class LayerClipboard
{
public:
    // More entries of any one kind than this in a body mark it as forged or damaged.
    static constexpr qint32 maximumCount = 4096;

    static QByteArray write(const QList<LayerPtr> &layers);
    // New layers, children of the project but not in its list, for the records up to the first
    // that cannot be read: the data may come from any program, and after a damaged record the
    // rest cannot be found again. complete tells whether every record was read.
    static QList<LayerPtr> read(const QByteArray &data, Project *project, bool *complete = nullptr);
};

} // namespace Project
