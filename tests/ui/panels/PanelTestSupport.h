#pragma once

#include "app/Application.h"

#include <QColor>
#include <QImage>
#include <QSize>

namespace Project {
class Project;
}

// The program's application object with the test's own options kept out of its parser, so
// panels find the image cache, the action controller and the style helper as in the program.
class PanelTestApplication : public App::Application
{
public:
    PanelTestApplication(int &argc, char **argv);
};

namespace PanelTest {

// Points the render engine's program cache at the build's shared folder; call once per test.
void prepareRendering();

// The project rendered for export by the real engine, as straight 8-bit sRGB, row 0 at the top.
// Null when the render fails or times out.
QImage renderProject(Project::Project *project);

// Whether the colours differ by at most tolerance per channel.
bool near(const QColor &actual, const QColor &expected, int tolerance);

// Writes an image file of one colour into the test root and returns its path.
QString writeImageFile(const QString &name, const QSize &size, const QColor &color);

} // namespace PanelTest
