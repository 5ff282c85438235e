#pragma once

#include <CL/cl.h>

#include <QPoint>
#include <QSize>
#include <QString>

class CLContext;
class QColor;
class QMatrix4x4;
class QSizeF;
class QVector2D;
class QVector4D;

// One kernel of a built program: typed argument setters and a 2D run over 8 x 8 work groups.
// Failures become messages in the context's list; a render never stops for them.
class CLKernel
{
public:
    CLKernel(const QString &name, cl_kernel kernel, CLContext *context);
    virtual ~CLKernel();
    CLKernel(const CLKernel &) = delete;
    CLKernel &operator=(const CLKernel &) = delete;

    // The global size is rounded up to whole work groups: kernels check their bounds.
    virtual void run(QSize globalSize, QPoint offset);
    virtual void run(QSize globalSize);

    void setArg(cl_uint index, int value);
    void setArg(cl_uint index, int a, int b);
    void setArg(cl_uint index, float value);
    void setArg(cl_uint index, cl_mem value);
    void setArg(cl_uint index, const QColor &value);
    void setArg(cl_uint index, const QMatrix4x4 &value);
    void setArg(cl_uint index, QSize value);
    void setArg(cl_uint index, const QSizeF &value);
    void setArg(cl_uint index, const QVector2D &value);
    void setArg(cl_uint index, const QVector4D &value);
    void setArg(cl_uint index, bool value);

    void reportError(const QString &message);

    QString name() const { return m_name; }
    cl_kernel kernel() const { return m_kernel; }

private:
    void setArgBytes(cl_uint index, size_t size, const void *value, const char *separator);

    CLContext *m_context = nullptr;
    QString m_name;
    cl_kernel m_kernel = nullptr;
};
