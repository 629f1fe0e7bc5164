/*
 * Copies a regular file to a new destination while computing its SHA-256, or hashes a file alone.
 * A copy first tries to share the source's blocks and then hashes the clone; where that is
 * refused, it reads, hashes and writes chunk by chunk in one pass. I/O failures come back in the
 * Outcome, while cancellation leaves as an exception; both remove a destination this code created.
 * A Copy object serves a single run, since its hash and sizes build up in its members.
 */
#include "LirabelPlatform/files/HashingCopy.h"

#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelPlatform/files/FileErrorText.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace HashingCopy {
namespace {

// The copy is left to the kernel's own writeback until the flush at the end:
// starting it every few megabytes (sync_file_range) made the writes that
// followed wait on a busy disk, seconds more for 100 MB.
constexpr qint64 chunkSize = qint64(1) << 20;

// SHA-256 through libcrypto, which uses the processor's SHA instructions
// where there are some: several times Qt's own, which would otherwise cost
// more than the copy.
class Sha256
{
public:
    Sha256()
        : m_context(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
            qFatal("SHA-256 is not available");
    }
    void addData(const char *data, qint64 size) { EVP_DigestUpdate(m_context.get(), data, size_t(size)); }
    // Finalizes the context, so call it once, after the last addData.
    QByteArray result()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        return QByteArray(reinterpret_cast<const char *>(digest), int(length));
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> m_context;
};

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    // Negative means nothing is owned. Whoever closes fd by hand must put -1 back, or the
    // destructor closes a number that may already belong to another file.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// May return less than size; 0 is the end of the file, and a negative result leaves errno for the
// caller to describe.
ssize_t readSome(int fd, char *buffer, size_t size)
{
    ssize_t got;
    do
        got = ::read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // A write may take only part of the data: if 300,000 of 1,048,576 bytes are taken, the
        // next round starts there with 748,576 left.
        const ssize_t put = ::write(fd, data, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller's error text.
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

// Opens a regular file for reading; anything else (a folder, a FIFO, a
// device) is refused before it is read. Fills outcome's error when it fails.
bool openRegular(const QString &source, Descriptor &in, qint64 &size, Outcome &outcome)
{
    // Not blocking: a FIFO opened for reading would wait for a writer.
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    // Holds the first failure; each later check runs only while it is still 0.
    int error = in.fd < 0 ? errno : 0;
    QFileDevice::FileError kind = QFileDevice::OpenError;
    if (!error && ::fstat(in.fd, &info) != 0) {
        error = errno;
        kind = QFileDevice::ReadError;
    } else if (!error && !S_ISREG(info.st_mode)) {
        // fstat succeeded, so errno tells nothing here; the number is chosen to select the
        // matching words in describe.
        error = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
        kind = QFileDevice::UnspecifiedError;
    }
    if (error) {
        outcome.sourceUnreadable = true;
        outcome.error = FileErrorText::describe(error, kind);
        return false;
    }
    // Serves as the total for progress only: the read loops go on to the end of the file whatever
    // its size was at opening.
    size = info.st_size;
    // A regular file never blocks; the flag only kept a FIFO from waiting.
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

class Copy
{
public:
    Copy(const QString &destination, std::stop_token stop, const Progress &progress)
        : m_destination(destination)
        , m_stop(std::move(stop))
        , m_progress(progress)
        , m_buffer(size_t(chunkSize))
    {
    }

    Outcome run(const QString &source)
    {
        Descriptor in;
        if (!openRegular(source, in, m_total, m_outcome))
            return m_outcome;

        // O_EXCL makes an existing destination fail instead of being overwritten, and O_RDWR lets
        // hashClone read the copy back through the same descriptor.
        m_out.fd = ::open(
            QFile::encodeName(m_destination).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_out.fd < 0)
            return failure(FileErrorText::describe(errno, QFileDevice::OpenError));
        // Set only once the file is ours, so that a failed opening never unlinks a file that was
        // already there.
        m_created = true;
        try {
            // Cloning fails across file systems or where blocks cannot be shared; the still empty
            // destination is then filled by the ordinary copy.
            const bool copied = ::ioctl(m_out.fd, FICLONE, in.fd) == 0 ? hashClone() : copyAndHash(in.fd);
            if (!copied)
                return m_outcome;
            // The last check: a stop requested during the flush goes unnoticed and the copy
            // succeeds.
            throwIfCancelled(m_stop);
            // Write errors can surface only when data reaches the disk, so success waits for both
            // the flush and the close.
            if (::fdatasync(m_out.fd) != 0)
                return failure(FileErrorText::describe(errno, QFileDevice::WriteError));
            const int closed = ::close(m_out.fd);
            // Reset before the result is looked at, because Linux releases the descriptor even
            // when close reports an error, and failure would close it again.
            m_out.fd = -1;
            if (closed != 0)
                return failure(FileErrorText::describe(errno, QFileDevice::WriteError));
        } catch (...) {
            // Also reached when the progress callback throws.
            removeCopy();
            throw;
        }
        m_outcome.ok = true;
        m_outcome.sha256 = m_hash.result();
        return m_outcome;
    }

private:
    // The blocks are shared: the copy is read once, for its hash.
    bool hashClone()
    {
        for (;;) {
            throwIfCancelled(m_stop);
            // The size counted so far doubles as the read position, so each round must end in
            // advance or the same block would be hashed again.
            const ssize_t got = ::pread(m_out.fd, m_buffer.data(), m_buffer.size(), m_outcome.size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failure(FileErrorText::describe(errno, QFileDevice::ReadError));
                return false;
            }
            if (got == 0)
                return true;
            m_hash.addData(m_buffer.data(), got);
            advance(got);
        }
    }

    bool copyAndHash(int in)
    {
        for (;;) {
            throwIfCancelled(m_stop);
            const ssize_t got = readSome(in, m_buffer.data(), m_buffer.size());
            if (got < 0) {
                // Set for the reading side only, which lets the caller tell a bad source from a
                // destination that cannot be written.
                m_outcome.sourceUnreadable = true;
                failure(FileErrorText::describe(errno, QFileDevice::ReadError));
                return false;
            }
            if (got == 0)
                return true;
            // Hash and write use the same buffer, so the digest matches the bytes handed to the
            // destination even if the source changes meanwhile.
            m_hash.addData(m_buffer.data(), got);
            if (!writeAll(m_out.fd, m_buffer.data(), got)) {
                failure(FileErrorText::describe(errno, QFileDevice::WriteError));
                return false;
            }
            advance(got);
        }
    }

    void advance(qint64 bytes)
    {
        m_outcome.size += bytes;
        // If the source grew from 100 to 120 bytes after opening, the last report is 120 of 120,
        // not 120 of 100.
        if (m_progress)
            m_progress(m_outcome.size, std::max(m_total, m_outcome.size));
    }

    // Callers build the text from errno before this runs, so the close and unlink in removeCopy
    // cannot spoil it. The size keeps the bytes handled so far.
    Outcome failure(const QString &error)
    {
        m_outcome.ok = false;
        m_outcome.error = error;
        removeCopy();
        return m_outcome;
    }

    void removeCopy()
    {
        if (m_out.fd >= 0) {
            ::close(m_out.fd);
            m_out.fd = -1;
        }
        if (m_created)
            ::unlink(QFile::encodeName(m_destination).constData());
        m_created = false;
    }

    QString m_destination;
    std::stop_token m_stop;
    // A reference, so the callable must outlive this object; copy() keeps to that by using the
    // object within one expression.
    const Progress &m_progress;
    std::vector<char> m_buffer;
    Sha256 m_hash;
    Descriptor m_out;
    bool m_created = false;
    qint64 m_total = 0;
    Outcome m_outcome;
};

} // namespace

Outcome copy(
    const QString &source, const QString &destination, std::stop_token stop, const Progress &progress)
{
    return Copy(destination, std::move(stop), progress).run(source);
}

// An empty file succeeds with size 0 and the digest of no bytes. After a read error, size holds
// what was read and sha256 stays unset.
Outcome hash(const QString &source, std::stop_token stop)
{
    Outcome outcome;
    Descriptor in;
    qint64 total = 0;
    if (!openRegular(source, in, total, outcome))
        return outcome;
    std::vector<char> buffer(static_cast<size_t>(chunkSize));
    Sha256 digest;
    for (;;) {
        throwIfCancelled(stop);
        const ssize_t got = readSome(in.fd, buffer.data(), buffer.size());
        if (got < 0) {
            outcome.sourceUnreadable = true;
            outcome.error = FileErrorText::describe(errno, QFileDevice::ReadError);
            return outcome;
        }
        if (got == 0)
            break;
        digest.addData(buffer.data(), got);
        outcome.size += got;
    }
    outcome.ok = true;
    outcome.sha256 = digest.result();
    return outcome;
}

} // namespace HashingCopy
