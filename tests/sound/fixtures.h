// Shared by the sound tests: an issue folder with driver files and
// the tune, and a small WAV reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/golden.h"

namespace soundtest {

// The contents of a file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

// The names in `folder`, hidden ones included, sorted.
std::vector<std::string> Listing(const std::string& folder);

// The lines the shell command `command` writes on its standard output, without their line ends.
std::vector<std::string> CommandLines(const std::string& command);

// True when one of `lines` holds `text`.
bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& text);

// A driver file of the engine's format with these settings lines after the identification line.
std::string DriverFile(const std::string& settings);

// An issue folder as the magazine expects it, made the current directory: a zuk3.dat, the built
// zuk3.gdm and the six driver files, each writing nothing audible (output = nosound) and
// reporting the card at 220h, IRQ 5, DMA 1.
class IssueFolder : public zuktest::TempIssueDir {
  public:
    IssueFolder();
};

// The built tune.
std::string TuneModule();

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1..1
    double Seconds() const;
    // Root mean square of the samples between `from` and `to` seconds.
    double Rms(double from, double to) const;
};
// Reads a 16-bit PCM or 32-bit float WAV file; false when it is not one.
bool ReadWav(const std::string& path, Wav& wav);

}  // namespace soundtest
