/*
 * Turns shader resources into a linked program: reads both stages, expands their include lines,
 * adds the caller's defines to the fragment stage, then compiles and links. The caller's OpenGL
 * context must be current.
 */
#include "ui/canvas/CanvasShaders.h"

#include <QFile>
#include <QOpenGLShaderProgram>
#include <QRegularExpression>
#include <QString>

namespace {

QByteArray canvasShadersRead(const QString &path)
{
    QFile file(path);
    // An unreadable resource gives empty text, so a missing include simply vanishes from the
    // source.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray canvasShadersSource(const QString &path)
{
    static const QRegularExpression include(QStringLiteral("^//#include <([^>]+)>$"),
                                            QRegularExpression::MultilineOption);
    QString text = QString::fromUtf8(canvasShadersRead(path));
    QRegularExpressionMatch match = include.match(text);
    while (match.hasMatch()) {
        const QString included = QString::fromUtf8(canvasShadersRead(QStringLiteral(":/shaders/") + match.captured(1)));
        text.replace(match.capturedStart(), match.capturedLength(), included);
        // The search resumes after the inserted text, so includes inside an included file are not
        // expanded and a file naming itself cannot loop.
        match = include.match(text, match.capturedStart() + included.size());
    }
    return text.toUtf8();
}

} // namespace

bool CanvasShaders::build(QOpenGLShaderProgram &program, const QString &name, QString *log,
                          const QByteArray &fragmentDefines)
{
    Q_INIT_RESOURCE(canvas);
    const QString base = QStringLiteral(":/shaders/") + name;
    QByteArray fragment = canvasShadersSource(base + QStringLiteral(".frag"));
    // GLSL wants "#version" first. With "#version 330" the newline is at 12 and the defines go in
    // at 13; they must end with a newline of their own.
    if (!fragmentDefines.isEmpty())
        fragment.insert(fragment.indexOf('\n') + 1, fragmentDefines);
    const bool ok = program.addShaderFromSourceCode(QOpenGLShader::Vertex, canvasShadersSource(base + QStringLiteral(".vert")))
        && program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)
        && program.link();
    if (log)
        *log = program.log();
    return ok;
}
