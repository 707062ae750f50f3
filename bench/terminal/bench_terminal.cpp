// bench_terminal: the terminal front end's cost, measured inside a real terminal (run it in a
// tmux pane; run_bench.sh does). Not a test.
//
//   bench_terminal fade dense|menu RESULTS   a full-screen fade out and in, 64 steps each on the
//                                            vertical retrace, over dense art or a menu-like page
//   bench_terminal idle RESULTS              a picture and a key-poll loop until a key comes
//
// Writes its figures to the file RESULTS, one "name value" per line.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "frontends/terminal/terminal.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace {

// Each fade takes this many steps, and a level runs from 0 (black) to kSteps (full strength),
// scaled by integer division by kSteps.
constexpr int kSteps = 64;
// The DAC entry used by text colour n, at index n; SetLevel writes each of them and StandardColor
// derives their full-strength colour from them.
constexpr std::uint8_t kEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Points at the front end that main builds on its stack; Fade reads its stats, and it is valid
// only while RunProgram runs.
terminal::TerminalFrontEnd* gFrontEnd = nullptr;
std::string gKind;
std::string gResults;
std::FILE* gOut = nullptr;

struct Rgb6 {
    int r, g, b;
};

// Builds each component from two bits of the entry, the higher worth 42 and the lower 21: red from
// bits 2 and 5, green from bits 1 and 4, blue from bits 0 and 3. Entry 7 gives (42, 42, 42), entry
// 20 gives (42, 21, 0) and entry 63 gives (63, 63, 63).
Rgb6 StandardColor(int color) {
    const int e = kEntries[color];
    return {((e >> 2) & 1) * 42 + ((e >> 5) & 1) * 21, ((e >> 1) & 1) * 42 + ((e >> 4) & 1) * 21,
            (e & 1) * 42 + ((e >> 3) & 1) * 21};
}

// The first loop waits out any retrace in progress and the second waits for the next one to begin,
// so two calls in a row are a full frame apart instead of both landing in one retrace.
void WaitRetrace() {
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) != 0) {
    }
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) == 0) {
    }
}

// Writes each entry's index and then its red, green and blue at level/kSteps of full strength,
// truncating: at level 32 a component of 42 becomes 42*32/64 = 21, and 21 becomes 10.
void SetLevel(int level) {  // 0..kSteps
    for (int c = 0; c < 16; ++c) {
        const Rgb6 rgb = StandardColor(c);
        platform::OutPort(platform::kDacWriteIndexPort, kEntries[c]);
        platform::OutPort(platform::kDacDataPort,
                          static_cast<std::uint8_t>(rgb.r * level / kSteps));
        platform::OutPort(platform::kDacDataPort,
                          static_cast<std::uint8_t>(rgb.g * level / kSteps));
        platform::OutPort(platform::kDacDataPort,
                          static_cast<std::uint8_t>(rgb.b * level / kSteps));
    }
}

// The cell at 0-based `row` and `column` of a text page: its character byte, then its attribute.
template <typename Byte>
Byte* CellAt(Byte* page, int row, int column) {
    return page + row * platform::kRowBytes + column * platform::kCellBytes;
}

void DrawPicture(const std::string& kind) {
    std::uint8_t* page = platform::TextMemory(platform::kColorTextSegment);
    // A fixed seed, so every dense run draws the same picture and runs stay comparable.
    std::mt19937 random(3);
    for (int i = 0; i < platform::kPageCells; ++i) {
        if (kind == "dense") {
            // ANSI art: shades and blocks in changing colours, runs of a few cells alike.
            static constexpr std::uint8_t kGlyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, ' '};
            // Static, so a colour carries from cell to cell; about one cell in three takes a new
            // attribute below 128, which keeps bit 7 clear.
            static std::uint8_t attr = 0x07;
            if (random() % 3 == 0) attr = static_cast<std::uint8_t>(random() % 128);
            page[i * 2] = kGlyphs[random() % sizeof kGlyphs];
            page[i * 2 + 1] = attr;
        } else {
            page[i * 2] = ' ';
            page[i * 2 + 1] = 0x07;
        }
    }
    if (kind != "dense") {
        // A menu: a framed box of entries, a title and a few lines of text.
        const char* entries[] = {"Introduction", "Articles",    "Interviews",      "Pack Reviews",
                                 "WWW Reviews",  "BBS Reviews", "Program Reviews", "Best ANSIs"};
        // A frame over 0-based rows 3 to 12 and columns 2 to 21, with one attribute on its border
        // and the plain one inside.
        for (int row = 3; row < 13; ++row) {
            for (int col = 2; col < 22; ++col) {
                const bool edge = row == 3 || row == 12 || col == 2 || col == 21;
                CellAt(page, row, col)[0] = edge ? 0xB3 : ' ';
                CellAt(page, row, col)[1] = edge ? 0x0B : 0x07;
            }
        }
        // Eight entries, one per row from row 4, starting at column 4; entry 1 gets an attribute
        // of its own and the rest share another.
        for (int e = 0; e < 8; ++e) {
            for (int i = 0; entries[e][i] != '\0'; ++i) {
                CellAt(page, 4 + e, 4 + i)[0] = static_cast<std::uint8_t>(entries[e][i]);
                CellAt(page, 4 + e, 4 + i)[1] = e == 1 ? 0x1F : 0x08;
            }
        }
        const char* title = "zuk e-mag - issue three - the text-mode e-mag";
        for (int i = 0; title[i] != '\0'; ++i) {
            CellAt(page, 1, 26 + i)[0] = static_cast<std::uint8_t>(title[i]);
            CellAt(page, 1, 26 + i)[1] = 0x0E;
        }
        for (int row = 15; row < 22; ++row) {
            for (int i = 0; i < 50; ++i) {
                CellAt(page, row, 26 + i)[0] = static_cast<std::uint8_t>('a' + (row * 7 + i) % 26);
                CellAt(page, row, 26 + i)[1] = 0x07;
            }
        }
    }
}

// A plain colour-on-change encoding of a whole screen: a cursor move per row, one SGR with both
// colours whenever they differ from the previous cell's, every glyph.
std::size_t ReferenceFrameBytes(int level) {
    const std::uint8_t* page = platform::TextMemory(platform::kColorTextSegment);
    std::string out = "\x1b[?2026h";
    char sgr[96];
    for (int row = 0; row < platform::kTextRows; ++row) {
        out += "\x1b[" + std::to_string(row + 1) + "H";
        // -1 matches no key, because keys are 24-bit colours and never negative, so each row's
        // first cell emits an SGR after the cursor move.
        int lastFg = -1, lastBg = -1;
        for (int col = 0; col < platform::kTextColumns; ++col) {
            const std::uint8_t ch = CellAt(page, row, col)[0];
            const std::uint8_t attr = CellAt(page, row, col)[1];
            // The background takes only bits 4 to 6, so bit 7 of the attribute leaves the colour
            // unchanged.
            const int fg = attr & 15, bg = (attr >> 4) & 7;
            const Rgb6 f = StandardColor(fg), b = StandardColor(bg);
            // Scales a 6-bit component by the level, then rounds it to 8 bits: at full level 42
            // gives (42*255+31)/63 = 170 and 63 gives 255.
            auto c8 = [level](int c6) { return (c6 * level / kSteps * 255 + 31) / 63; };
            const int fgKey = c8(f.r) << 16 | c8(f.g) << 8 | c8(f.b);
            const int bgKey = c8(b.r) << 16 | c8(b.g) << 8 | c8(b.b);
            if (fgKey != lastFg || bgKey != lastBg) {
                std::snprintf(sgr, sizeof sgr, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", c8(f.r),
                              c8(f.g), c8(f.b), c8(b.r), c8(b.g), c8(b.b));
                out += sgr;
                lastFg = fgKey;
                lastBg = bgKey;
            }
            cp437::AppendUtf8(out, cp437::kToUnicode[ch]);
        }
    }
    out += "\x1b[?2026l";
    return out.size();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One fade of kSteps retrace-timed steps from level `from` towards `to`.
void Fade(const char* name, int from, int to) {
    const terminal::Stats before = gFrontEnd->stats();
    // The reference sizes are built before the timed loop, so their cost stays out of the CPU and
    // wall figures; they cover the same 64 levels the loop sets.
    double referenceBytes = 0;
    for (int s = 1; s <= kSteps; ++s)
        referenceBytes += ReferenceFrameBytes(from + (to - from) * s / kSteps);
    WaitRetrace();
    const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
    for (int s = 1; s <= kSteps; ++s) {
        WaitRetrace();
        // For a fade out (64 to 0), step 1 gives 64 + (-64)*1/64 = 63 and step 64 gives 0; a fade
        // in runs 1, 2, and so on up to 64.
        SetLevel(from + (to - from) * s / kSteps);
    }
    // Timing stops before the delay, but the frame stats are read after it, so the last step's
    // frame is counted without its wait.
    const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
    platform::console::Delay(50);  // the last step reaches the terminal
    const terminal::Stats after = gFrontEnd->stats();
    // The frames the front end presented need not equal kSteps; when there are none, the per-frame
    // figures are written as 0.
    const double frames = static_cast<double>(after.framesPresented - before.framesPresented);
    const double bytes = static_cast<double>(after.frameBytes - before.frameBytes);
    std::fprintf(gOut, "%s_%s_ms %.1f\n", gKind.c_str(), name, wall * 1000);
    std::fprintf(gOut, "%s_%s_frames %.0f\n", gKind.c_str(), name, frames);
    std::fprintf(gOut, "%s_%s_frames_per_s %.1f\n", gKind.c_str(), name, frames / wall);
    std::fprintf(gOut, "%s_%s_bytes_per_frame %.0f\n", gKind.c_str(), name,
                 frames > 0 ? bytes / frames : 0);
    std::fprintf(gOut, "%s_%s_reference_bytes_per_frame %.0f\n", gKind.c_str(), name,
                 referenceBytes / kSteps);
    std::fprintf(gOut, "%s_%s_bytes_ratio %.3f\n", gKind.c_str(), name,
                 frames > 0 ? (bytes / frames) / (referenceBytes / kSteps) : 0);
    std::fprintf(gOut, "%s_%s_cpu_percent %.1f\n", gKind.c_str(), name, 100 * cpu / wall);
}

void FadeProgram() {
    platform::Registers r;
    // Video BIOS function AH=01h sets the cursor shape; CX=2000h sets the bit in CH that turns the
    // cursor off.
    r.ax = 0x0100;
    r.cx = 0x2000;
    platform::VideoBios(r);
    SetLevel(kSteps);
    DrawPicture(gKind);
    platform::console::Delay(300);  // the first full frame reaches the terminal
    Fade("fade_out", kSteps, 0);
    Fade("fade_in", 0, kSteps);
    platform::EndProgram(0);
}

void IdleProgram() {
    gKind = "dense";
    DrawPicture(gKind);
    // Polls until a key arrives, then reads it so the key is taken from the buffer before the
    // program ends.
    while (!platform::console::KeyPressed()) {
    }
    platform::console::ReadKey();
    platform::EndProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_terminal fade dense|menu RESULTS | idle RESULTS\n");
        return 2;
    }
    const std::string mode = argv[1];
    void (*entry)() = nullptr;
    // Fade needs exactly four arguments; idle takes its results file from argv[2] and ignores any
    // beyond it.
    if (mode == "fade" && argc == 4) {
        entry = &FadeProgram;
        gKind = argv[2];
        gResults = argv[3];
    } else if (mode == "idle") {
        entry = &IdleProgram;
        gResults = argv[2];
    } else {
        std::fprintf(stderr, "bench_terminal: unknown mode\n");
        return 2;
    }
    gOut = std::fopen(gResults.c_str(), "a");
    // The controlling terminal is opened directly, so frames reach it even when standard output is
    // redirected; O_NOCTTY stops it from becoming a controlling terminal and O_CLOEXEC keeps it
    // from child processes.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (gOut == nullptr || tty < 0) return 1;
    int code = 0;
    {
        // This block lets the front end be destroyed before the tty it writes to is closed.
        terminal::TerminalFrontEnd frontEnd(tty, terminal::DetectCapabilities());
        gFrontEnd = &frontEnd;
        platform::ResetMachine({});
        platform::AttachFrontEnd(&frontEnd);
        code = platform::RunProgram(entry).code;
        platform::AttachFrontEnd(nullptr);
        frontEnd.Finish();
    }
    ::close(tty);
    std::fclose(gOut);
    return code;
}
