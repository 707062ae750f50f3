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

// The name of an entry of the current directory that equals `name` regardless of case.
std::string FindCaseInsensitive(const std::string& name) {
    std::string found;
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

bool IsRegularFile(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

bool ValidHandle(Handle handle) {
    return handle >= 0 && handle < kMaxOpenFiles && M.hostFds[handle] >= 0;
}

}  // namespace

bool IsOpen(Handle handle) {
    return ValidHandle(handle);
}

std::string RegularFileNamed(const std::string& folder, const std::string& name) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    if (IsRegularFile(fd, name.c_str())) {
        ::close(fd);
        return name;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return {};
    }
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0 &&
            (found.empty() || found.compare(entry->d_name) > 0) &&
            IsRegularFile(fd, entry->d_name)) {
            found = entry->d_name;
        }
    }
    ::closedir(dir);
    return found;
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
    // Where several entries match the name, the regular file is the file; the others are looked
    // at only for the error a lone FIFO or folder gives.
    const std::string regular = RegularFileNamed(".", name);
    int fd = ::open((regular.empty() ? name : regular).c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        const std::string other = FindCaseInsensitive(name);
        if (!other.empty()) fd = ::open(other.c_str(), kFlags);
        if (other.empty()) errno = ENOENT;
    }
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
