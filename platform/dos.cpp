// DOS file services over the host's files, and standard output with its ANSI console driver.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine_state.h"
#include "platform/runtime.h"

namespace platform::dos {

using detail::M;

namespace {

int ErrorFromErrno(int err, int otherwise) {
    switch (err) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kAccessDenied;
        case EBADF:
            return kInvalidHandle;
        default:
            return otherwise;
    }
}

bool IsRegularFile(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

bool ValidHandle(Handle handle) {
    return handle >= 0 && handle < kMaxOpenFiles && M.hostFds[handle] >= 0;
}

// The entry of `folder` the plain file name `name` stands for: `name` itself when it is a regular
// file, else the regular file whose name matches regardless of case and sorts first in byte order;
// when none is, and `regularOnly` is false, `name` itself if it is there at all, else the first
// entry that matches regardless of case (a FIFO or a folder, which OpenRead refuses with its own
// error). Empty when nothing matches. One pass over the folder at most.
std::string EntryNamed(const std::string& folder, const std::string& name, bool regularOnly) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    if (IsRegularFile(fd, name.c_str())) {
        ::close(fd);
        return name;
    }
    struct stat info {};
    const bool nameIsThere = ::fstatat(fd, name.c_str(), &info, 0) == 0;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return {};
    }
    std::string regular, other;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        if (IsRegularFile(fd, entry->d_name)) {
            if (regular.empty() || regular.compare(entry->d_name) > 0) regular = entry->d_name;
        } else if (other.empty()) {
            other = entry->d_name;
        }
    }
    ::closedir(dir);
    if (!regular.empty() || regularOnly) return regular;
    return nameIsThere ? name : other;
}

}  // namespace

bool IsOpen(Handle handle) {
    return ValidHandle(handle);
}

std::string RegularFileNamed(const std::string& folder, const std::string& name) {
    return EntryNamed(folder, name, true);
}

int OpenRead(const std::string& name, Handle& handle) {
    detail::Touch();
    handle = kNoHandle;
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string::npos) {
        return kFileNotFound;
    }
    int slot = 0;
    while (slot < kMaxOpenFiles && M.hostFds[slot] >= 0) ++slot;
    if (slot == kMaxOpenFiles) return kTooManyOpenFiles;
    // O_NONBLOCK: a FIFO must not hold the open until something writes to it. Dropped again once
    // the file is known to be a regular one.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // Where several entries match the name, the regular file is the file; the others are opened
    // only for the error a lone FIFO or folder gives.
    const std::string entry = EntryNamed(".", name, false);
    const int fd = entry.empty() ? -1 : ::open(entry.c_str(), kFlags);
    if (entry.empty()) errno = ENOENT;
    if (fd < 0) return ErrorFromErrno(errno, kFileNotFound);
    struct stat info {};
    int refused = 0;
    if (::fstat(fd, &info) != 0) {
        refused = ErrorFromErrno(errno, kFileNotFound);
    } else if (S_ISDIR(info.st_mode)) {
        refused = kAccessDenied;
    } else if (!S_ISREG(info.st_mode)) {
        refused = kFileNotFound;
    } else if (const int flags = ::fcntl(fd, F_GETFL);
               flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refused = ErrorFromErrno(errno, kFileNotFound);
    }
    if (refused != 0) {
        ::close(fd);
        return refused;
    }
    M.hostFds[slot] = fd;
    handle = slot;
    return 0;
}

int Read(Handle handle, void* buffer, std::size_t count, std::size_t& got) {
    detail::Touch();
    detail::BetweenWaits();
    got = 0;
    if (!ValidHandle(handle)) return kInvalidHandle;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (got < count) {
        const ssize_t n = ::read(M.hostFds[handle], out + got, count - got);
        if (n < 0) {
            if (errno == EINTR) {
                // A read that blocks (a hung network file) ends when the program must.
                detail::BetweenWaits(true);
                continue;
            }
            return ErrorFromErrno(errno, kDiskReadError);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int Seek(Handle handle, std::uint64_t offset) {
    detail::Touch();
    if (!ValidHandle(handle)) return kInvalidHandle;
    if (::lseek(M.hostFds[handle], static_cast<off_t>(offset), SEEK_SET) < 0)
        return ErrorFromErrno(errno, kSeekError);
    return 0;
}

int FileSize(Handle handle, std::uint64_t& bytes) {
    detail::Touch();
    bytes = 0;
    if (!ValidHandle(handle)) return kInvalidHandle;
    struct stat info {};
    if (::fstat(M.hostFds[handle], &info) != 0) return ErrorFromErrno(errno, kSeekError);
    bytes = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int Close(Handle handle) {
    detail::Touch();
    if (!ValidHandle(handle)) return kInvalidHandle;
    const int fd = M.hostFds[handle];
    M.hostFds[handle] = -1;
    if (::close(fd) != 0 && errno != EINTR) return ErrorFromErrno(errno, kInvalidHandle);
    return 0;
}

bool StdoutIsConsole() {
    return M.config.stdoutFd < 0;
}

int WriteStdout(const void* bytes, std::size_t count) {
    detail::Touch();
    detail::BetweenWaits();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (StdoutIsConsole()) {
        ansi::Cursor cursor = M.cursor.ForDriver();
        ansi::FeedBytes(M.ansi, data, count, detail::VisiblePage(), cursor);
        M.cursor.MovedByDriver(cursor);
        detail::DisplayChanged();
        return 0;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(M.config.stdoutFd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                detail::BetweenWaits(true);
                continue;
            }
            return errno == ENOSPC ? kDiskWriteError : kWriteFault;
        }
        done += static_cast<std::size_t>(n);
    }
    if (M.frontEnd != nullptr) M.frontEnd->StandardOutputWritten();
    return 0;
}

}  // namespace platform::dos

namespace platform::detail {

void CloseAllFiles() {
    for (int h = 0; h < dos::kMaxOpenFiles; ++h) {
        if (dos::IsOpen(h)) dos::Close(h);
    }
}

}  // namespace platform::detail
