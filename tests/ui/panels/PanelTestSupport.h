#pragma once

#include "tests/support/ProgramTestApplication.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QPoint>
#include <QImage>
#include <QSize>

class ColorPicker;
class ColorPickerWell;
class DoubleSliderSpinBox;
class DoubleSpinBox;
class QMenu;
class QWidget;

namespace Project {
class Project;
}

namespace PanelTest {

// Points the render engine's program cache at the build's shared folder; call once per test.
void prepareRendering();

// The project rendered for export by the real engine, as straight 8-bit sRGB, row 0 at the top.
// Null when the render fails or times out.
QImage renderProject(Project::Project *project);
// The same as the canvas shows it: the engine's screen render, read from its texture. It follows what
// the window shows of the document (a colour being picked, for one) that an export leaves out.
QImage renderProjectForScreen(Project::Project *project);

// Whether the colours differ by at most tolerance per channel.
bool near(const QColor &actual, const QColor &expected, int tolerance);

// Writes an image file of one colour into the test root and returns its path.
QString writeImageFile(const QString &name, const QSize &size, const QColor &color);

// The document as saved, without the view state that no undo command restores (selected flags).
QJsonObject documentJson(const Project::Project &project);

// Drags the slider's handle from its current position by dx pixels, pressing, moving step by step
// and releasing as a user's mouse does.
void dragSlider(DoubleSliderSpinBox *box, int dx);
// Clicks into the number field, waits until its text is selected for typing over, types text and presses
// Return.
void typeNumber(DoubleSpinBox *field, const QString &text);
// Asks widget for its context menu at pos as a right-click does; returns the menu that opened.
QMenu *openContextMenu(QWidget *widget, const QPoint &pos);
// Clicks the entry of an open menu whose text is text; false when it has none or it is disabled.
bool clickMenuEntry(QMenu *menu, const QString &text);
// Delivers a drag entering widget and its drop at pos with data under mimeType, proposing action,
// as a drag from outside this process does.
void dropOn(QWidget *widget, const QString &mimeType, const QByteArray &data, const QPoint &pos, Qt::DropAction action);
// Drags from pressAt in source to dropAt in target with the left button as a user does: the drag's
// own event loop runs inside the move that starts it, and the pointer travels and lets go there.
void dragWithMouse(QWidget *source, const QPoint &pressAt, QWidget *target, const QPoint &dropAt);
// The first child of parent whose "qaid" property is qaid.
QWidget *byQaid(QWidget *parent, const QString &qaid);

// Clicks the colour well as a user opens its picker and waits until the picker takes the keys; null
// when it does not come up.
ColorPicker *openColorPicker(ColorPickerWell *well);
// Clicks into the picker's hex field, types hex over its text and finishes it with finishingKey (0:
// the text is left as typed); false when the field does not take the keyboard.
bool typeHexColor(ColorPicker *picker, const QString &hex, int finishingKey);
// A whole pick as a user makes it: the picker opened on the well, hex typed and finished with
// finishingKey, then OK; false when the picker does not come up or does not close.
bool pickColor(ColorPickerWell *well, const QString &hex, int finishingKey);

} // namespace PanelTest
