#pragma once

#include <QByteArray>

class QOpenGLShaderProgram;
class QString;

// Loads the canvas widgets' GLSL programs from ":/shaders/<name>.vert" and ".frag". A line
// "//#include <file>" in a source is replaced by the resource ":/shaders/<file>", so the display
// table lookup has one text for every program that applies it. Lines of defines given to build go
// right after the fragment stage's "#version" line, so one source yields specialised programs.
class CanvasShaders
{
public:
    // Compiles and links; false (with the compiler's log) when either stage fails.
    static bool build(QOpenGLShaderProgram &program, const QString &name, QString *log,
                      const QByteArray &fragmentDefines = QByteArray());
};
