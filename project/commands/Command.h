#pragma once

#include <QString>
#include <QUndoCommand>

namespace Project {
namespace Commands {

// The stack merges only commands of equal id.
enum class CommandId {
    CanvasSettingsChange = 0,
    CanvasSizeChange = 1,
    ExportFormatChange = 2,
    LayerAdd = 3,
    LayerAddMultiple = 4,
    LayerRemove = 5,
    LayerSwap = 6,
    LayerPropertyChange = 7,
    LayerMultiPropertyChange = 8,
    MultiLayerPropertyChange = 9,
    LayerItemAdd = 10,
    LayerItemSelect = 11,
    LayerItemRemove = 12,
    LayerItemTextChange = 13,
    EffectAdd = 15,
    EffectRemove = 16,
    EffectReset = 17,
    EffectSwap = 18,
    EffectToggle = 19,
    EffectPropertyChange = 20,
    EffectPropertyReset = 21,
    MaskAdd = 22,
    MaskInvert = 23,
    MaskRemove = 24,
    MaskReset = 25,
    MaskSwap = 26,
    MaskPropertyChange = 28,
    MaskMultiPropertyChange = 29,
    MaskPropertyReset = 30,
    OutputAdd = 31,
    OutputRemove = 32,
    OutputPropertyChange = 33,
    OutputSwap = 34,
    CustomExportItemAdd = 35,
    CustomExportItemRemove = 36,
    CustomExportItemNameChange = 37,
};

// The base of every edit on the project's undo stack. Live edits push open commands that merge
// into one entry per target and property; the final value comes as a closing command, which ends
// the entry.
class Command : public QUndoCommand
{
public:
    explicit Command(bool closing);

    bool isClosing() const { return m_closing; }
    // This command begins an entry of its own instead of going on in the open entry on top: an edit
    // that follows an undo or a redo is not part of the edits before it.
    void startEntry() { m_startsEntry = true; }
    // The base step of every merge: a closed command refuses, and so does this one for a command that
    // starts an entry; merging a closing one closes this one. Subclasses that merge call it first and
    // stop when it refuses.
    bool mergeWith(const QUndoCommand *other) override;

private:
    bool m_closing;
    bool m_startsEntry = false;
};

// "maskDisplayMode" -> "mask Display Mode": a space before every capital.
QString splitCamelCase(const QString &text);
// The label form of the property texts: "Blend Mode" -> "Blend mode".
QString capitalizedLowerCase(const QString &text);

} // namespace Commands
} // namespace Project
