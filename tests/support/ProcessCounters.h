#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

// What the kernel counts of the test's own process: its memory and the bytes it has read. Counted by the
// kernel, they see every allocation and every read, the libraries' too.
namespace ProcessCounters {

// A value of the process's status in bytes: "VmRSS:" its resident memory, "VmHWM:" its peak since the
// last reset; -1 when there is none.
inline qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Sets the kernel's record of the process's peak resident memory back to what it holds now. Some
// containers and hardened systems do not let a process write its clear_refs: why it cannot, or nothing
// when it did.
inline QString resetPeakMemory()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return QStringLiteral("the peak memory cannot be watched here: %1 cannot be written (%2)")
            .arg(reset.fileName(), reset.errorString());
    return QString();
}

// How far the process's resident memory rose above what it held before, at its peak during the read; -1
// where the peak cannot be watched (the read runs all the same). Memory that earlier reads freed is handed
// back first, so the read cannot reuse it unseen.
template <typename Read>
qint64 peakGrowth(const Read &read)
{
    malloc_trim(0);
    const bool watched = resetPeakMemory().isEmpty();
    const qint64 before = statusBytes("VmRSS:");
    read();
    return watched ? statusBytes("VmHWM:") - before : -1;
}

// The bytes the process has read from files so far; -1 where the kernel does not count them.
inline qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace ProcessCounters
