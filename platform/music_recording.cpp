// The recording's file: made under a hidden name, finished, and named or removed.
#include "platform/music_recording.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/driver_file.h"
#include "platform/music_engine.h"
#include "platform/runtime.h"

namespace platform::music {
namespace {

void (*recordingHook)() = nullptr;

}  // namespace

void SetRecordingHookForTests(void (*hook)()) {
    recordingHook = hook;
}

}  // namespace platform::music

namespace platform::music::detail {
namespace {

// The hidden names: a driver file cannot name a hidden file, so none is ever a recording's name.
// A recording is made under the prefix and its own name; a recording kept at its end, or copied,
// under the prefix and eight random letters, which no recording is made under.
constexpr std::string_view kTemporaryPrefix = ".zuk3-recording-";
constexpr int kTemporaryAttempts = 100;
// Tries at making the recording's hidden file while other runs clear stale ones away under it.
constexpr int kCreateAttempts = 3;

std::string ErrnoText() {
    return std::strerror(errno);
}

// True when the recording may take `name` in `folder`: nothing is there, or a regular file of one
// name that may be written. Its permission bits count too, which root's own access checks pass
// over: a read-only file is the user's way of keeping it.
bool MayReplace(int folder, const std::string& name, std::string& why) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        why = "cannot be looked at: " + ErrnoText();
    } else if (S_ISLNK(info.st_mode)) {
        why = "is a link";
    } else if (!S_ISREG(info.st_mode)) {
        why = "is not a regular file";
    } else if (info.st_nlink != 1) {
        why = "has other names (hard links)";
    } else if ((info.st_mode & 0222) == 0 ||
               ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        why = "is read-only";
    } else {
        return true;
    }
    return false;
}

// A new file under a fresh hidden name of random letters in `folder`; its descriptor, or -1 with
// errno set.
int CreateHidden(int folder, std::string& temporary) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = kTemporaryPrefix;
        for (int i = 0; i < 8; ++i) temporary += kLetters[pick(entropy)];
        const int fd =
            ::openat(folder, temporary.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// True when the entry `name` of `folder` (not followed if a link) is the file open on `fd`.
bool IsNamed(int folder, const std::string& name, int fd) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// What stands under a recording's hidden name.
enum class Hidden {
    Gone,      // nothing (any more): a file no program held was removed
    Held,      // the file of a program that records now
    InTheWay,  // a link, a folder, a special file or a file that cannot be opened
};

// Looks at the hidden recording file `hidden` of `folder`. Every run holds a lock on its own for
// as long as it records, so a regular file that no program holds locked was left by a run that
// was killed: it is removed (when the name still is that file once the lock is taken).
Hidden ClearIfStale(int folder, const std::string& hidden) {
    const int fd =
        ::openat(folder, hidden.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Hidden::Gone : Hidden::InTheWay;
    struct stat info {};
    Hidden found = Hidden::InTheWay;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        found = Hidden::Held;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (IsNamed(folder, hidden, fd)) ::unlinkat(folder, hidden.c_str(), 0);
            found = Hidden::Gone;
        }
    }
    ::close(fd);
    return found;
}

// Removes, from `folder`, the hidden files of recordings that killed runs left (ClearIfStale);
// recordings kept or copied under hidden names of random letters stay.
void RemoveStaleRecordings(int folder) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) ::close(listed);
        return;
    }
    std::vector<std::string> hidden;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(kTemporaryPrefix) &&
            RecordingNameAllowed(name.substr(kTemporaryPrefix.size())))
            hidden.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : hidden) ClearIfStale(folder, name);
}

// Makes the recording's file under its hidden name `hidden` in `folder`, locked; its descriptor,
// or -1 with `why`. Another program's file under the hidden name means that program records the
// same name now.
int CreateLocked(int folder, const std::string& hidden, std::string& why) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const int fd =
            ::openat(folder, hidden.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // A run clearing stale files may have taken the new file for one before it was
            // locked: it is then gone from the name, and made again.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsNamed(folder, hidden, fd)) return fd;
            ::close(fd);
            continue;
        }
        if (errno != EEXIST) {
            why = "cannot be created here: " + ErrnoText();
            return -1;
        }
        switch (ClearIfStale(folder, hidden)) {
            case Hidden::Gone:
                continue;
            case Hidden::Held:
                why = "is being recorded by another program (into " + hidden + ")";
                return -1;
            case Hidden::InTheWay:
                why = "cannot be created here: " + hidden + " is in the way";
                return -1;
        }
    }
    why = "cannot be created here: " + hidden + " keeps changing";
    return -1;
}

// Moves the recording from its hidden name to a hidden name of random letters, where no later
// run takes it for a killed run's; the name it has then.
std::string KeepAside(const Recording& recording) {
    std::string kept;
    const int reserved = CreateHidden(recording.folder, kept);
    if (reserved < 0) return recording.temporary;
    ::close(reserved);
    if (::renameat(recording.folder, recording.temporary.c_str(), recording.folder, kept.c_str()) ==
        0)
        return kept;
    ::unlinkat(recording.folder, kept.c_str(), 0);
    return recording.temporary;
}

// Copies the first `bytes` of the recording from its open descriptor into a new hidden file of
// its folder; the new file's name, or empty with `why` when it cannot be made or written whole.
std::string CopyRecording(const Recording& recording, std::uint64_t bytes, std::string& why) {
    std::string copy;
    const int out = CreateHidden(recording.folder, copy);
    if (out < 0) {
        why = ErrnoText();
        return {};
    }
    std::array<char, 64 * 1024> buffer;
    for (std::uint64_t done = 0; done < bytes && why.empty();) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes - done));
        const ssize_t got = ::pread(recording.fd, buffer.data(), want, static_cast<off_t>(done));
        if (got <= 0) {
            why = got < 0 ? ErrnoText() : "it is shorter than it was";
            break;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n =
                ::pwrite(out, buffer.data() + put, static_cast<std::size_t>(got - put),
                         static_cast<off_t>(done) + put);
            if (n < 0) {
                why = ErrnoText();
                break;
            }
            put += n;
        }
        done += static_cast<std::uint64_t>(got);
    }
    if (::close(out) != 0 && why.empty()) why = ErrnoText();
    if (why.empty()) return copy;
    ::unlinkat(recording.folder, copy.c_str(), 0);
    return {};
}

// Closes the recording's descriptors; it is then none.
void Forget(Recording& recording) {
    if (recording.fd >= 0) ::close(recording.fd);
    if (recording.folder >= 0) ::close(recording.folder);
    recording = Recording{};
}

// Writes a 16-bit stereo PCM WAV header counting `dataBytes` at the start of the file.
bool WriteWavHeader(int fd, std::uint64_t dataBytes, int rate) {
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        h[at] = static_cast<std::uint8_t>(v);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, static_cast<std::uint32_t>(kWavHeaderBytes - 8 + dataBytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 2);  // stereo
    put32(24, static_cast<std::uint32_t>(rate));
    put32(28, static_cast<std::uint32_t>(rate * kFrameBytes));
    put16(32, kFrameBytes);
    put16(34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, static_cast<std::uint32_t>(dataBytes));
    return ::pwrite(fd, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size());
}

// Why writing to the recording fails now: the error a one-byte write at `at`, where the output's
// writes stopped, gives (the file is then cut back to its length before), or a general phrase
// when it does not fail. Not at the file's end: that may be short of where the writes stopped,
// by the part of a frame that was cut off.
std::string WhyWritesFail(int fd, std::uint64_t at) {
    struct stat info {};
    const off_t length = ::fstat(fd, &info) == 0 ? info.st_size : static_cast<off_t>(at);
    const char probe = 0;
    if (::pwrite(fd, &probe, 1, static_cast<off_t>(at)) < 0) return ErrnoText();
    if (::ftruncate(fd, length) != 0) {
        // The byte stays; the recording is longer than its header says.
    }
    return "a write failed";
}

}  // namespace

bool CreateRecording(const std::string& name, Recording& out, std::string& why) {
    Recording recording;
    recording.folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (recording.folder < 0) {
        why = "cannot be created here: " + ErrnoText();
        return false;
    }
    if (!MayReplace(recording.folder, name, why)) {
        Forget(recording);
        return false;
    }
    RemoveStaleRecordings(recording.folder);
    recording.temporary = std::string(kTemporaryPrefix) + name;
    recording.fd = CreateLocked(recording.folder, recording.temporary, why);
    if (recording.fd < 0) {
        Forget(recording);
        return false;
    }
    recording.name = name;
    out = std::move(recording);
    if (recordingHook != nullptr) recordingHook();
    return true;
}

std::string RecordingPath(const Recording& recording) {
    const std::string path = "/proc/self/fd/" + std::to_string(recording.fd);
    return ::access(path.c_str(), W_OK) == 0 ? path : recording.temporary;
}

void FinishRecording(Recording& recording, const RecordingEnd& end) {
    const int fd = recording.fd;
    if (fd < 0) return;
    struct stat info {};
    const std::uint64_t size =
        ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    const std::uint64_t header = end.wav ? kWavHeaderBytes : 0;
    std::uint64_t data = size > header ? size - header : 0;
    data -= data % kFrameBytes;
    if (end.outputClosed && data > 0) {
        if (end.wav && !WriteWavHeader(fd, data, end.mixRate)) data = 0;
        if (data > 0 && header + data != size &&
            ::ftruncate(fd, static_cast<off_t>(header + data)) != 0) {
            // A file that cannot be cut keeps its extra bytes past what its header counts.
        }
    }
    std::string why;
    if (data < end.bytesMixed) why = WhyWritesFail(fd, size);
    // The hidden name is looked at again: what stands there now may be another file, a link or a
    // folder put in the recording's place, which is not the recording.
    const bool inPlace = IsNamed(recording.folder, recording.temporary, fd);
    if (data == 0) {
        if (inPlace) ::unlinkat(recording.folder, recording.temporary.c_str(), 0);
        if (!why.empty())
            LeaveHostMessage("the music was not recorded in " + recording.name + ": " + why);
        Forget(recording);
        return;
    }
    std::string file = recording.temporary;  // the recording's name in the folder
    const std::string replaced =
        "the music recording's hidden file " + recording.temporary + " was replaced during the run";
    if (!inPlace) {
        std::string failed;
        file = CopyRecording(recording, header + data, failed);
        if (file.empty()) {
            LeaveHostMessage("the music recording in " + recording.name + " is lost: " + replaced +
                             ", and it cannot be copied: " + failed);
            Forget(recording);
            return;
        }
    }
    // The name is looked at again: what stands there now may be what may not be replaced.
    std::string refused;
    if (!MayReplace(recording.folder, recording.name, refused)) {
        refused = recording.name + " " + refused;
    } else if (::renameat(recording.folder, file.c_str(), recording.folder,
                          recording.name.c_str()) != 0) {
        refused = "it cannot be named " + recording.name + ": " + ErrnoText();
    }
    if (!refused.empty() && inPlace) file = KeepAside(recording);
    if (!inPlace) {
        LeaveHostMessage(replaced + ": the recording was copied into " +
                         (refused.empty() ? recording.name : file));
    }
    if (!refused.empty())
        LeaveHostMessage("the music recording was left in " + file + ": " + refused);
    if (!why.empty()) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f",
                      static_cast<double>(data) / (end.mixRate * static_cast<double>(kFrameBytes)));
        LeaveHostMessage("the music recording in " + recording.name + " stopped after " + seconds +
                         " s: " + why + (end.wav ? " (its header counts what it holds)" : ""));
    }
    Forget(recording);
}

void DropRecording(Recording& recording) {
    if (recording.fd >= 0 && IsNamed(recording.folder, recording.temporary, recording.fd))
        ::unlinkat(recording.folder, recording.temporary.c_str(), 0);
    Forget(recording);
}

}  // namespace platform::music::detail
