// The recording's file: made under a hidden name, finished, and named or removed.
#include "platform/music_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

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
constexpr std::string_view kTemporaryPrefix = ".zuk3-recording-";
constexpr int kTemporaryAttempts = 100;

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

// A new file under a fresh hidden name in `folder`; its descriptor, or -1 with errno set.
int CreateHidden(int folder, std::string& temporary) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = kTemporaryPrefix;
        for (int i = 0; i < 8; ++i) temporary += kLetters[pick(entropy)];
        const int fd =
            ::openat(folder, temporary.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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

// Why writing to the recording at its end fails now: the error a one-byte write gives (the byte is
// taken back), or a general phrase when it does not fail.
std::string WhyWritesFail(int fd, std::uint64_t size) {
    const char probe = 0;
    if (::pwrite(fd, &probe, 1, static_cast<off_t>(size)) < 0) return ErrnoText();
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // The byte stays; the recording is one byte longer than its header says.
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
    recording.fd = CreateHidden(recording.folder, recording.temporary);
    if (recording.fd < 0) {
        why = "cannot be created here: " + ErrnoText();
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
    if (data < end.bytesMixed) why = WhyWritesFail(fd, data > 0 ? header + data : size);
    if (data == 0) {
        ::unlinkat(recording.folder, recording.temporary.c_str(), 0);
        if (!why.empty())
            LeaveHostMessage("the music was not recorded in " + recording.name + ": " + why);
    } else {
        // The name is looked at again: what stands there now may be what may not be replaced.
        const std::string leftIn = "the music recording was left in " + recording.temporary + ": ";
        std::string refused;
        if (!MayReplace(recording.folder, recording.name, refused)) {
            LeaveHostMessage(leftIn + recording.name + " " + refused);
        } else if (::renameat(recording.folder, recording.temporary.c_str(), recording.folder,
                              recording.name.c_str()) != 0) {
            LeaveHostMessage(leftIn + "it cannot be named " + recording.name + ": " + ErrnoText());
        }
        if (!why.empty()) {
            char seconds[32];
            std::snprintf(
                seconds, sizeof seconds, "%.1f",
                static_cast<double>(data) / (end.mixRate * static_cast<double>(kFrameBytes)));
            LeaveHostMessage("the music recording in " + recording.name + " stopped after " +
                             seconds + " s: " + why +
                             (end.wav ? " (its header counts what it holds)" : ""));
        }
    }
    Forget(recording);
}

void DropRecording(Recording& recording) {
    if (recording.fd >= 0) ::unlinkat(recording.folder, recording.temporary.c_str(), 0);
    Forget(recording);
}

}  // namespace platform::music::detail
