#pragma once

#include <QList>
#include <QMap>
#include <QString>

// What the program knows of the machine it runs on: processor, memory, operating system, the
// OpenGL implementation and the OpenCL devices. Nothing is cached; every call asks again and
// answers with a fallback value when it cannot find out. The OpenGL facts and the OpenCL facts
// of the device behind the OpenGL context create a temporary context: GUI thread only.
namespace App {
namespace SystemInfo {

QString cpuVendor();
QString cpuDescription();
unsigned int cpuCores();
// All ones when it cannot be read.
quint64 totalPhysicalMemory();
QString osType();
QString osVersion();

QString openGLVendor();
QString openGLRenderer();
QString openGLVersion();
QString glslVersion();
// All ones when no context can be made.
quint64 maxTextureSize();

// Of the OpenCL device that drives the OpenGL context: "(unknown)" and 0 when there is none.
QString openCLVersion();
quint64 openCLGlobalMemorySize();

// GPU devices by "<platform index>,<device index>" -> device name. On a machine without a GPU
// the processor and accelerator devices the render engine can use stand in for them, indexed
// among their platform's processor and accelerator devices.
QMap<QString, QString> openCLDeviceList();
// The key of the preferred listed device, empty when there is none.
QString defaultOpenCLDevice();

// What the choice of the default device looks at, one entry per listed device.
struct DeviceCandidate
{
    QString key;
    quint32 computeUnits = 0;
    QString vendor;
};
// Walks the candidates in key order: a device from another vendor displaces an Intel one, else
// the larger compute-unit count wins, the earlier key on a tie.
QString preferredDevice(const QList<DeviceCandidate> &candidates);

// A text report of the device behind the OpenGL context and a list of every OpenCL device; each
// line starts with indent. The brief form leaves out the details after the memory sizes.
QString openCLReport(const QString &indent, bool brief);

// The answers of the OpenGL functions above, of openCLVersion and of the brief openCLReport
// without indent, found with one temporary context instead of one each (a context costs tens of
// milliseconds); the same fallback values.
struct GraphicsFacts
{
    QString openGLVendor;
    QString openGLRenderer;
    QString openGLVersion;
    QString glslVersion;
    quint64 maxTextureSize = ~quint64(0);
    QString openCLVersion;
    QString openCLReport;
};
GraphicsFacts graphicsFacts();

} // namespace SystemInfo
} // namespace App
