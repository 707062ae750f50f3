// bench_ansi: how fast the console's ANSI driver turns ANSI art into text memory, next to
// libvterm (with its screen layer, 80x25) fed the same bytes.
//
//   bench_ansi [--synthetic | FILE.ans ...]
//
// Without arguments it reads the pictures (issue/ansi/*.ans); when there are none, or
// with --synthetic, it generates a mix of art-like pictures. The input is repeated to 50 MB and
// each interpreter is timed over all of it (best of three runs). Prints MB/s (1 MB = 10^6 bytes).
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/ansi_driver.h"
#include "platform/cp437.h"
#include "platform/video.h"

namespace {

constexpr std::size_t kTotalBytes = 50'000'000;
constexpr std::size_t kWriteBytes = 4096;  // one write() of a program's output buffer
constexpr int kRuns = 3;

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Append(std::vector<std::uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

// A picture as art groups drew them: clear screen, rows of shaded blocks and lettering with a
// colour change every few cells, gaps skipped with cursor-forward, CR LF row ends, a few
// cursor jumps back up, taller than the screen now and then, closed by Ctrl-Z and a SAUCE record.
std::vector<std::uint8_t> SyntheticPicture(std::mt19937& rng) {
    static const std::uint8_t kShades[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE,
                                           0xFE, 0xC4, 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
    static const char kWords[] = "the quick brown fox jumps over the lazy dog ZUK issue three ";
    std::vector<std::uint8_t> out;
    Append(out, "\x1b[0m\x1b[2J");
    const int rows = 24 + static_cast<int>(rng() % 60);
    for (int row = 0; row < rows; ++row) {
        int column = 0;
        const int width = 40 + static_cast<int>(rng() % 40);  // never the 80th column
        while (column < width) {
            const unsigned pick = rng() % 10;
            if (pick < 3) {
                std::string sgr = "\x1b[";
                if (rng() % 3 == 0) sgr += "0;";
                if (rng() % 2 == 0) sgr += "1;";
                sgr += std::to_string(30 + rng() % 8);
                if (rng() % 2 == 0) sgr += ";" + std::to_string(40 + rng() % 8);
                Append(out, sgr + "m");
            } else if (pick == 3) {
                const int gap = 1 + static_cast<int>(rng() % 8);
                Append(out, "\x1b[" + std::to_string(gap) + "C");
                column += gap;
                continue;
            }
            const int run = std::min(1 + static_cast<int>(rng() % 12), width - column);
            if (rng() % 4 == 0) {
                const std::size_t at = rng() % (sizeof kWords - 13);
                out.insert(out.end(), kWords + at, kWords + at + run);
            } else {
                const std::uint8_t shade = kShades[rng() % std::size(kShades)];
                out.insert(out.end(), static_cast<std::size_t>(run), shade);
            }
            column += run;
        }
        Append(out, "\r\n");
        if (row % 20 == 19) {  // a second pass over a few cells higher up
            Append(out, "\x1b[s\x1b[5A\x1b[10C\x1b[1;33m\xdb\xdb\xdb\x1b[u");
        }
    }
    Append(out, "\x1b[0m\x1a");
    std::string sauce = "SAUCE00Synthetic picture";
    sauce.resize(128, ' ');
    Append(out, sauce);
    return out;
}

std::vector<std::uint8_t> Input(int argc, char** argv, std::string& source) {
    std::vector<std::filesystem::path> files;
    const bool synthetic = argc == 2 && std::string(argv[1]) == "--synthetic";
    for (int i = 1; i < argc && !synthetic; ++i) files.emplace_back(argv[i]);
    if (files.empty() && !synthetic) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(ZUK_ANSI_DIR, ec)) {
            if (entry.path().extension() == ".ans") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
    }
    std::vector<std::uint8_t> one;
    for (const auto& file : files) {
        const std::vector<std::uint8_t> bytes = ReadFile(file);
        one.insert(one.end(), bytes.begin(), bytes.end());
    }
    if (one.empty()) {
        std::mt19937 rng(1995);
        for (int i = 0; i < 40; ++i) {
            const std::vector<std::uint8_t> picture = SyntheticPicture(rng);
            one.insert(one.end(), picture.begin(), picture.end());
        }
        source = "synthetic mix of 40 pictures";
    } else {
        source = std::to_string(files.size()) + " file(s)";
    }
    std::vector<std::uint8_t> all;
    all.reserve(kTotalBytes);
    while (all.size() < kTotalBytes) {
        const std::size_t n = std::min(one.size(), kTotalBytes - all.size());
        all.insert(all.end(), one.begin(), one.begin() + static_cast<std::ptrdiff_t>(n));
    }
    source += ", " + std::to_string(one.size()) + " bytes, repeated to " +
              std::to_string(all.size() / 1'000'000) + " MB";
    return all;
}

// The same bytes as a terminal shows them: each CP437 glyph as UTF-8, the control bytes kept.
std::vector<std::uint8_t> AsUtf8(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b < 0x20 || b == 0x7F) {
            out += static_cast<char>(b);
        } else {
            cp437::AppendUtf8(out, cp437::kToUnicode[b]);
        }
    }
    return {out.begin(), out.end()};
}

template <typename Body>
double BestSeconds(Body body) {
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

unsigned Checksum(const std::uint8_t* page) {
    unsigned sum = 0;
    for (int i = 0; i < platform::kPageBytes; ++i) sum = sum * 31 + page[i];
    return sum;
}

// Ours, one write() at a time; returns seconds, and a checksum of the page so nothing is elided.
double TimeDriver(const std::vector<std::uint8_t>& bytes, bool byteAtATime, unsigned& checksum) {
    std::uint8_t page[platform::kPageBytes];
    return BestSeconds([&] {
        for (int i = 0; i < platform::kPageBytes; i += platform::kCellBytes) {
            page[i] = ' ';
            page[i + 1] = 0x07;
        }
        platform::ansi::Driver driver;
        platform::ansi::Cursor cursor;
        if (byteAtATime) {
            for (std::uint8_t b : bytes) platform::ansi::Feed(driver, b, page, cursor);
        } else {
            for (std::size_t i = 0; i < bytes.size(); i += kWriteBytes) {
                platform::ansi::FeedBytes(driver, bytes.data() + i,
                                          std::min(kWriteBytes, bytes.size() - i), page, cursor);
            }
        }
        checksum = Checksum(page);
    });
}

double TimeVterm(const std::vector<std::uint8_t>& bytes, unsigned& checksum) {
    return BestSeconds([&] {
        VTerm* vt = vterm_new(platform::kTextRows, platform::kTextColumns);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        for (std::size_t i = 0; i < bytes.size(); i += kWriteBytes) {
            vterm_input_write(vt, reinterpret_cast<const char*>(bytes.data()) + i,
                              std::min(kWriteBytes, bytes.size() - i));
        }
        VTermScreenCell cell;
        checksum = 0;
        for (int row = 0; row < platform::kTextRows; ++row) {
            for (int col = 0; col < platform::kTextColumns; ++col) {
                vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
                checksum = checksum * 31 + cell.chars[0];
            }
        }
        vterm_free(vt);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string source;
    const std::vector<std::uint8_t> bytes = Input(argc, argv, source);
    const std::vector<std::uint8_t> utf8 = AsUtf8(bytes);
    const double mb = static_cast<double>(bytes.size()) / 1e6;

    unsigned sums[4];
    const double ours = TimeDriver(bytes, false, sums[0]);
    const double oursByte = TimeDriver(bytes, true, sums[1]);
    const double vterm = TimeVterm(bytes, sums[2]);
    const double vtermUtf8 = TimeVterm(utf8, sums[3]);

    std::printf("input: %s\n", source.c_str());
    std::printf("ANSI driver, %zu-byte writes     %8.1f MB/s   (page %08x)\n", kWriteBytes,
                mb / ours, sums[0]);
    std::printf("ANSI driver, one byte per call   %8.1f MB/s   (page %08x)\n", mb / oursByte,
                sums[1]);
    std::printf("libvterm, same bytes             %8.1f MB/s   (screen %08x)\n", mb / vterm,
                sums[2]);
    std::printf(
        "libvterm, glyphs as UTF-8        %8.1f MB/s   (%.1f MB of UTF-8, rate per source MB)\n",
        mb / vtermUtf8, static_cast<double>(utf8.size()) / 1e6);
    std::printf("ours / libvterm (same bytes)     %8.1fx\n", vterm / ours);
    return 0;
}
