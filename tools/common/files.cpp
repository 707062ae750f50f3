// Regular files only, capped reads, and writes through mkstemp and rename.
#include "tools/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string ErrnoText() {
    return std::strerror(errno);
}

// O_NONBLOCK: opening a FIFO must not wait for a writer.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Reads the file open on `file` whole into `bytes`, as ReadRegularFile promises; the file was
// opened with kReadFlags.
std::string ReadOpenFile(Descriptor& file, std::size_t maxBytes, std::string& bytes) {
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return ErrnoText();
    if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(info.st_mode)) return "is not a regular file (a device, FIFO or socket)";
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return "is larger than " + SizeText(maxBytes) + ", more than this tool reads";
    // O_NONBLOCK is dropped once the file is known to be a regular one.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return ErrnoText();
    bytes.reserve(static_cast<std::size_t>(info.st_size) + kReadBlock);
    for (;;) {
        // A file that grows while it is read is still cut off at the cap.
        const std::size_t at = bytes.size();
        if (at > maxBytes) {
            bytes.clear();
            return "is larger than " + SizeText(maxBytes) + ", more than this tool reads";
        }
        bytes.resize(at + kReadBlock);
        const ssize_t n = ::read(file.fd, bytes.data() + at, kReadBlock);
        if (n < 0) {
            bytes.resize(at);
            if (errno == EINTR) continue;
            const std::string why = ErrnoText();
            bytes.clear();
            return why;
        }
        bytes.resize(at + static_cast<std::size_t>(n));
        if (n == 0) return {};
    }
}

}  // namespace

std::string SizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string ReadRegularFile(const fs::path& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    Descriptor file{::open(path.c_str(), kReadFlags)};
    if (file.fd < 0) return ErrnoText();
    return ReadOpenFile(file, maxBytes, bytes);
}

std::string ReadRegularFileInside(const fs::path& folder, const fs::path& relative,
                                  std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    std::vector<std::string> names;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.has_root_directory())
            return "is not a path inside " + folder.string();
        names.push_back(part.string());
    }
    if (names.empty()) return "is a folder, not a file";
    Descriptor at{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (at.fd < 0) return ErrnoText();
    fs::path walked = folder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        walked /= names[i];
        // Folders on the way are opened as folders; the last name as a file of any kind, which
        // ReadOpenFile then refuses unless it is a regular one.
        const int flags =
            last ? kReadFlags | O_NOFOLLOW : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Descriptor next{::openat(at.fd, names[i].c_str(), flags)};
        if (next.fd < 0) {
            const std::string why = ErrnoText();
            struct stat info {};
            if (::fstatat(at.fd, names[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(info.st_mode))
                return why;
            const std::string link = last ? "is" : "its folder " + walked.string() + " is";
            return link +
                   " a symbolic link: files are read from inside the folder, never through "
                   "a link";
        }
        std::swap(at.fd, next.fd);
    }
    return ReadOpenFile(at, maxBytes, bytes);
}

std::string WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor file{::mkstemp(temporary.data())};
    if (file.fd < 0) return ErrnoText();
    auto fail = [&](std::string why) {
        ::unlink(temporary.c_str());
        return why;
    };
    // mkstemp makes the file private; the result gets the ordinary permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.fd, 0666 & ~mask) != 0) return fail(ErrnoText());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ErrnoText());
        }
        done += static_cast<std::size_t>(n);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return fail(ErrnoText());
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(ErrnoText());
    return {};
}

}  // namespace tools
