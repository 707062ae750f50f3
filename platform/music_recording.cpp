// The recording's file: created, and finished true to its bytes.
#include "platform/music_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime.h"

namespace platform::music::detail {
namespace {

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
    if (::pwrite(fd, &probe, 1, static_cast<off_t>(size)) < 0) return std::strerror(errno);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // The byte stays; the recording is one byte longer than its header says.
    }
    return "a write failed";
}

}  // namespace

bool CreateRecording(const std::string& name, Recording& out) {
    const int fd = ::open(
        name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    out = Recording{fd, name};
    return true;
}

std::string RecordingPath(const Recording& recording) {
    const std::string path = "/proc/self/fd/" + std::to_string(recording.fd);
    return ::access(path.c_str(), W_OK) == 0 ? path : recording.name;
}

void FinishRecording(Recording& recording, const RecordingEnd& end) {
    const int fd = recording.fd;
    if (fd < 0) return;
    if (!end.outputClosed) {
        DropRecording(recording);
        return;
    }
    struct stat info {};
    const std::uint64_t size =
        ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    const std::uint64_t header = end.wav ? kWavHeaderBytes : 0;
    std::uint64_t data = size > header ? size - header : 0;
    data -= data % kFrameBytes;
    if (end.wav && !WriteWavHeader(fd, data, end.mixRate)) data = 0;
    const std::uint64_t kept = data == 0 && end.wav && size < header ? 0 : header + data;
    if (kept != size && ::ftruncate(fd, static_cast<off_t>(kept)) != 0) {
        // A file that cannot be cut keeps its extra bytes past what its header counts.
    }
    if (data < end.bytesMixed) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f",
                      static_cast<double>(data) / (end.mixRate * static_cast<double>(kFrameBytes)));
        LeaveHostMessage("the music recording in " + recording.name + " stopped after " + seconds +
                         " s: " + WhyWritesFail(fd, kept) +
                         (end.wav ? " (its header counts what it holds)" : ""));
    }
    DropRecording(recording);
}

void DropRecording(Recording& recording) {
    if (recording.fd >= 0) ::close(recording.fd);
    recording = Recording{};
}

}  // namespace platform::music::detail
