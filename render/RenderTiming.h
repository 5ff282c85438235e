#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// CPU time spent on a request; type 0 is the render thread's total.
struct RenderTiming
{
    int type = 4;
    qint64 nanoseconds = 0;
    QString name;
    QList<RenderTiming> children;
};
