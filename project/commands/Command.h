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
// the entry. An entry also ends at any other step of the history: an edit pushed after an undo, a
// redo or another edit begins an entry of its own, whichever control pushes it. And it ends where the
// user finishes a value (see valueFinished): the next open edit begins an entry of its own, while the
// closing command of the value finished still goes into the entry it closes.
class Command : public QUndoCommand
{
public:
    explicit Command(bool closing);

    bool isClosing() const { return m_closing; }
    // The base step of every merge: a closed command refuses, and so does one that is not the last
    // step of the history (something was undone, redone or pushed since it was pushed or last took a
    // merge); merging a closing one closes this one. Subclasses that merge call it first and stop when
    // it refuses.
    bool mergeWith(const QUndoCommand *other) override;

    // The user finished the value being edited (Return, Tab, the field left): the open entry on top
    // of the history takes no further open edits. GUI thread.
    static void valueFinished();
    // The steps the history of the GUI thread has taken so far (every push, undo and redo): an editor
    // that kept the count after its last push knows whether anything came after it.
    static quint64 historySteps();

    // The stack's steps; subclasses do their work in apply and revert.
    void undo() final;
    void redo() final;

protected:
    virtual void apply() = 0;
    virtual void revert() = 0;
    // Whether apply replays the step (a redo) rather than carries it out for the push that made it. A
    // replay gives back the document the step left and nothing else: it asks the user nothing.
    bool replaying() const { return m_pushed; }

private:
    bool m_closing;
    bool m_pushed = false;
    // The history steps of the GUI thread counted before this command was pushed, and after its last
    // own step (its push or the last merge it took); the values finished counted at those times.
    quint64 m_stepsBeforePush = 0;
    quint64 m_lastStep = 0;
    quint64 m_finishedBeforePush = 0;
    quint64 m_finishedAtLastStep = 0;
};

// "maskDisplayMode" -> "mask Display Mode": a space before every capital.
QString splitCamelCase(const QString &text);
// The label form of the property texts: "Blend Mode" -> "Blend mode".
QString capitalizedLowerCase(const QString &text);

} // namespace Commands
} // namespace Project
