/*
 * Feeds the file reads of FreeImage and libtiff through callbacks that check one process-wide flag
 * first. Once stopAll raises the flag, a decode under way gets nothing more at its next read and
 * ends by its own handling of short files; nothing interrupts a decoder between reads. The two
 * loaders differ in ownership: loadBitmap opens and closes its file within the call, while
 * openTiff hands its descriptor to the returned handle, whose close callback closes it.
 */
#include "project/StoppableDecode.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Project {
namespace StoppableDecode {

namespace {

std::atomic<bool> stoppableDecodeStopped{false};

unsigned DLL_CALLCONV stoppableDecodeRead(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    // Zero items read looks to FreeImage like the end of the file.
    if (stopped())
        return 0;
    return unsigned(std::fread(buffer, size, count, static_cast<FILE *>(handle)));
}

unsigned DLL_CALLCONV stoppableDecodeWrite(void *, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV stoppableDecodeSeek(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<FILE *>(handle), offset, origin);
}

long DLL_CALLCONV stoppableDecodeTell(fi_handle handle)
{
    return std::ftell(static_cast<FILE *>(handle));
}

// The descriptor number itself travels in the pointer-sized handle, so there is no object behind
// it to free.
int stoppableDecodeDescriptor(thandle_t handle)
{
    return int(reinterpret_cast<intptr_t>(handle));
}

// A stop or an error ends the read short, as the file's end does: libtiff counts what a read returns into
// where it clears the rest of its buffer, so a -1 would have it clear a byte before the buffer.
tmsize_t stoppableDecodeTiffRead(thandle_t handle, void *buffer, tmsize_t size)
{
    tmsize_t done = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until the buffer is full
    // or the file ends. The flag is checked before each piece.
    while (done < size) {
        if (stopped()) {
            errno = ECANCELED;
            return done;
        }
        const ssize_t read = ::read(stoppableDecodeDescriptor(handle), static_cast<char *>(buffer) + done, size_t(size - done));
        // A signal arrived before any byte did; the same piece is asked for again.
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return done;
        if (read == 0)
            break;
        done += tmsize_t(read);
    }
    return done;
}

tmsize_t stoppableDecodeTiffWrite(thandle_t, void *, tmsize_t)
{
    errno = EBADF;
    return -1;
}

toff_t stoppableDecodeTiffSeek(thandle_t handle, toff_t offset, int whence)
{
    const off_t at = ::lseek(stoppableDecodeDescriptor(handle), off_t(offset), whence);
    // libtiff takes the largest toff_t, which is -1 converted, as a failed seek.
    return at < 0 ? toff_t(-1) : toff_t(at);
}

int stoppableDecodeTiffClose(thandle_t handle)
{
    return ::close(stoppableDecodeDescriptor(handle));
}

toff_t stoppableDecodeTiffSize(thandle_t handle)
{
    struct stat status;
    return ::fstat(stoppableDecodeDescriptor(handle), &status) == 0 ? toff_t(status.st_size) : toff_t(0);
}

int stoppableDecodeTiffMap(thandle_t, void **, toff_t *)
{
    // Zero tells libtiff that there is no mapping, so it goes through the read callback.
    return 0;
}

void stoppableDecodeTiffUnmap(thandle_t, void *, toff_t)
{
}

} // namespace

void stopAll()
{
    stoppableDecodeStopped.store(true);
}

void resumeAll()
{
    stoppableDecodeStopped.store(false);
}

bool stopped()
{
    // Relaxed order is enough because the flag guards no other data; a reader needs just the flag
    // itself.
    return stoppableDecodeStopped.load(std::memory_order_relaxed);
}

FIBITMAP *loadBitmap(int format, const QByteArray &utf8Path, int flags)
{
    FILE *file = std::fopen(utf8Path.constData(), "rb");
    if (!file)
        return nullptr;
    FreeImageIO io;
    io.read_proc = stoppableDecodeRead;
    io.write_proc = stoppableDecodeWrite;
    io.seek_proc = stoppableDecodeSeek;
    io.tell_proc = stoppableDecodeTell;
    // FreeImage leaves the handle open, so the file is closed here whether or not a bitmap came
    // back. The caller owns the bitmap.
    FIBITMAP *bitmap = FreeImage_LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(format), &io, file, flags);
    std::fclose(file);
    return bitmap;
}

struct tiff *openTiff(const QString &fileName, TIFFOpenOptions *options)
{
    const QByteArray name = QFile::encodeName(fileName);
    // O_CLOEXEC keeps the descriptor out of programs started while the picture is open.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    // Without a mapping: a file cut short by another program while it is mapped would end the process.
    TIFF *tiff = TIFFClientOpenExt(name.constData(), "rm", reinterpret_cast<thandle_t>(intptr_t(descriptor)),
                                   stoppableDecodeTiffRead, stoppableDecodeTiffWrite, stoppableDecodeTiffSeek,
                                   stoppableDecodeTiffClose, stoppableDecodeTiffSize, stoppableDecodeTiffMap,
                                   stoppableDecodeTiffUnmap, options);
    // A client open that fails leaves the descriptor to its caller.
    if (!tiff)
        ::close(descriptor);
    return tiff;
}

} // namespace StoppableDecode
} // namespace Project
