// Not a test: preloaded (LD_PRELOAD) into a process a suite starts, it makes
// fsync and fdatasync of a file under the folder LIRABEL_FAILING_SYNC names
// fail with EIO, as on a disk that could not keep the bytes it was given.
// Every other call is the system's.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {

bool isUnderFailingFolder(int fd)
{
    const char *folder = std::getenv("LIRABEL_FAILING_SYNC");
    if (!folder || !*folder)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const size_t prefix = std::strlen(folder);
    return std::strncmp(path, folder, prefix) == 0 && path[prefix] == '/';
}

using Sync = int (*)(int);

int syncOrFail(int fd, const char *name)
{
    if (isUnderFailingFolder(fd)) {
        errno = EIO;
        return -1;
    }
    const auto system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name));
    return system ? system(fd) : (errno = ENOSYS, -1);
}

} // namespace

extern "C" int fdatasync(int fd)
{
    return syncOrFail(fd, "fdatasync");
}

extern "C" int fsync(int fd)
{
    return syncOrFail(fd, "fsync");
}
