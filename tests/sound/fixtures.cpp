/*
 * Helpers for the sound tests that read whole files, list folder names, capture a shell command's
 * output lines, build driver files and an issue folder, and parse WAV recordings. IssueFolder
 * fills its folder through Write with the built tune and one silent driver text under six driver
 * names. ReadWav walks the RIFF chunks with Le and fills a Wav, whose Seconds and Rms then measure
 * the interleaved samples frame by frame.
 */
#include "tests/sound/fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace soundtest {

namespace {

// Reads `bytes` bytes at `at` as a little-endian number by starting from the highest byte and
// shifting each lower one in, so the bytes 0x34 0x12 give 0x1234.
std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form turns a missing folder into an empty listing instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Sorting lets two listings of the same folder compare equal.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> CommandLines(const std::string& command) {
    std::vector<std::string> lines;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            lines.emplace_back(buffer);
            // fgets keeps the line end and reads at most 1023 characters, so a longer line comes
            // back as several entries and only the piece that ends it loses its '\n'.
            if (lines.back().back() == '\n') lines.back().pop_back();
        }
        ::pclose(pipe);
    }
    return lines;
}

bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

std::string DriverFile(const std::string& settings) {
    return "ZUK3 MUSIC DRIVER 1\n" + settings;
}

std::string TuneModule() {
    return ReadFile(std::string(ZUK_ISSUE_DIR) + "/zuk3.gdm");
}

IssueFolder::IssueFolder() {
    Write("zuk3.dat", "intro.zuk\n1\nHello\n");
    Write("zuk3.gdm", TuneModule());
    const std::string silent = DriverFile("output = nosound\nport = 220h\nirq = 5\ndma = 1\n");
    // Every driver gets the same text, so whichever driver the dialogs choose opens no sound
    // device.
    for (const char* name : {"GUS.MSE", "SB1X.MSE", "SB2X.MSE", "SBPRO.MSE", "SB16.MSE", "PAS.MSE"})
        Write(name, silent);
}

double Wav::Seconds() const {
    // A frame is one sample per channel: 88200 samples in 2 channels at 44100 Hz give 1.0 seconds.
    return rate > 0 && channels > 0 ? static_cast<double>(samples.size()) / channels / rate : 0;
}

double Wav::Rms(double from, double to) const {
    // Seconds become a frame index before scaling by channels, so the window starts on a frame:
    // 0.25 s at 44100 Hz stereo gives 11025 * 2 = 22050.
    const std::size_t a = static_cast<std::size_t>(from * rate) * channels;
    const std::size_t b = std::min(samples.size(), static_cast<std::size_t>(to * rate) * channels);
    if (b <= a) return 0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

bool ReadWav(const std::string& path, Wav& wav) {
    const std::string b = ReadFile(path);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    int format = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        std::size_t size = Le(b, at + 4, 4);
        const std::size_t body = at + 8;
        // A size larger than what remains is cut to the remaining bytes, so a truncated data chunk
        // is read as far as it goes.
        size = std::min(size, b.size() - body);
        if (id == "fmt " && size >= 16) {
            format = static_cast<int>(Le(b, body, 2));
            wav.channels = static_cast<int>(Le(b, body + 2, 2));
            wav.rate = static_cast<int>(Le(b, body + 4, 4));
            bits = static_cast<int>(Le(b, body + 14, 2));
            // In the extensible format the real format code is the first two bytes of the
            // subformat, at body offset 24.
            if (format == 0xFFFE && size >= 26) format = static_cast<int>(Le(b, body + 24, 2));
        } else if (id == "data") {
            wav.samples.clear();
            // Only fmt values seen before the data chunk count; data ahead of fmt leaves format 0
            // and fails.
            if (format == 1 && bits == 16) {
                for (std::size_t i = 0; i + 1 < size; i += 2)
                    wav.samples.push_back(static_cast<std::int16_t>(Le(b, body + i, 2)) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                for (std::size_t i = 0; i + 3 < size; i += 4) {
                    const std::uint32_t v = Le(b, body + i, 4);
                    float f;
                    std::memcpy(&f, &v, 4);
                    wav.samples.push_back(f);
                }
            } else {
                return false;
            }
            return wav.channels > 0 && wav.rate > 0;
        }
        // Chunk bodies are padded to an even length, so an odd size skips one pad byte.
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace soundtest
