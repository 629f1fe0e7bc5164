/*
 * Fills the new file with the first length bytes of the source and then the appended bytes, inside
 * the callback handed to WholeFileWrite::write. copyBytes tries the cheapest way first: a reflink,
 * then copy_file_range, then copyByReading with a 4 MiB buffer.
 */
#include "LirabelPlatform/pdf/IncrementalFileWriter.h"

#include "LirabelPlatform/files/WholeFileWrite.h"

#include <cerrno>
#include <vector>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies with plain reads and writes, for file systems the kernel cannot copy between.
bool copyByReading(int from, int to, qint64 offset, qint64 length)
{
    std::vector<char> buffer(size_t(4) * 1024 * 1024);
    while (offset < length) {
        const ssize_t got = ::pread(from, buffer.data(),
            size_t(std::min<qint64>(length - offset, qint64(buffer.size()))), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, buffer.data() + done, size_t(got - done), off_t(offset + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
        offset += got;
    }
    return true;
}

bool copyBytes(int from, int to, qint64 length)
{
    // FICLONE takes the whole source file, so it is tried only when length is its full size; with
    // 800 of 1000 bytes wanted it would bring 200 too many.
    struct stat info {
    };
    // A whole-file reflink shares the blocks and copies nothing.
    if (::fstat(from, &info) == 0 && info.st_size == length && ::ioctl(to, FICLONE, from) == 0)
        return true;
    loff_t in = 0;
    loff_t out = 0;
    while (in < length) {
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, size_t(length - in), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        // The kernel advances in and out together, so the slow copy carries on at the offset
        // reached and writes to the same offset in the target.
        if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return copyByReading(from, to, in, length);
        if (copied <= 0)
            return false;
    }
    return true;
}

} // namespace

bool IncrementalFileWriter::write(
    const QString &path, const Source &source, const QByteArray &appended, QString *error)
{
    // The reasons reach the reader's message: French, never the system's English.
    return WholeFileWrite::write(
        path,
        [&](QFileDevice &file) {
            errno = 0;
            if (source.length > 0 && !copyBytes(source.descriptor, file.handle(), source.length)) {
                if (errno == 0)
                    errno = EIO;
                return false;
            }
            errno = 0;
            // The copies use explicit offsets or a clone and leave the file position alone, so the
            // seek is what puts the appended bytes after them.
            return file.seek(source.length) && file.write(appended) == appended.size();
        },
        error);
}
