// bench_window: the window front end's cost. Not a test.
//
//   bench_window render               time RenderFrame on a dense picture (no display needed)
//   bench_window fade [--crt]         in a window: a full-screen fade out and in, 64 steps each
//                                     on the vertical retrace, over a dense picture (with the
//                                     CRT look)
//
// Prints its figures as "name value" lines.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "frontends/vga/vga.h"
#include "frontends/window/window.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace {

constexpr int kSteps = 64;
window::WindowFrontEnd* gFrontEnd = nullptr;

void WaitRetrace() {
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) != 0) {
    }
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) == 0) {
    }
}

// Text colours 0-15 at their standard look scaled by level/kSteps.
void SetLevel(int level) {
    for (int c = 0; c < 16; ++c) {
        const int e = platform::ColorToDacEntry(c);
        const int rgb[3] = {((e >> 2) & 1) * 42 + ((e >> 5) & 1) * 21,
                            ((e >> 1) & 1) * 42 + ((e >> 4) & 1) * 21,
                            (e & 1) * 42 + ((e >> 3) & 1) * 21};
        platform::OutPort(platform::kDacWriteIndexPort, static_cast<std::uint8_t>(e));
        for (int v : rgb)
            platform::OutPort(platform::kDacDataPort,
                              static_cast<std::uint8_t>(v * level / kSteps));
    }
}

// ANSI art: shades and blocks in changing colours, runs of a few cells alike, some blinking.
void DrawDensePicture() {
    std::uint8_t* page = platform::DisplayedTextMemory();
    std::mt19937 random(3);
    static constexpr std::uint8_t kGlyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xC4, 'a', ' '};
    std::uint8_t attr = 0x07;
    for (int i = 0; i < platform::kPageCells; ++i) {
        if (random() % 3 == 0) attr = static_cast<std::uint8_t>(random() % 256);
        page[i * 2] = kGlyphs[random() % sizeof kGlyphs];
        page[i * 2 + 1] = attr;
    }
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // every thread of the process, the X and GL ones too
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Render() {
    platform::ResetMachine();
    DrawDensePicture();
    platform::Registers r;
    r.ax = 0x0100;
    r.cx = 0x0607;  // a visible cursor
    platform::VideoBios(r);
    std::vector<std::uint8_t> rgba(vga::kFrameBytes);
    // Thread CPU time, so that other programs on a busy machine do not count; wall time too.
    auto cpuNow = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
    };
    constexpr int kFrames = 2000;
    std::vector<double> wall;
    double cpu = 0;
    for (int i = 0; i < kFrames; ++i) {
        SetLevel(i % (kSteps + 1));
        const double cpu0 = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        vga::RenderFrame(rgba.data(), platform::Phase{i % 2 == 0, i % 3 == 0});
        wall.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        cpu += cpuNow() - cpu0;
    }
    std::sort(wall.begin(), wall.end());
    std::printf("render_frame_cpu_us_mean %.1f\n", cpu / kFrames);
    std::printf("render_frame_wall_us_median %.1f\n", wall[wall.size() / 2]);
    return 0;
}

void Fade(const char* name, int from, int to) {
    const window::Stats before = gFrontEnd->stats();
    WaitRetrace();
    const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
    for (int s = 1; s <= kSteps; ++s) {
        WaitRetrace();
        SetLevel(from + (to - from) * s / kSteps);
    }
    platform::console::Delay(20);  // the last step reaches the window
    const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
    const window::Stats after = gFrontEnd->stats();
    const double frames = static_cast<double>(after.framesPresented - before.framesPresented);
    std::printf("%s_ms %.1f\n", name, wall * 1000);
    std::printf("%s_frames %.0f\n", name, frames);
    std::printf("%s_cpu_percent %.1f\n", name, 100 * cpu / wall);
    std::printf("%s_render_us_per_frame %.1f\n", name,
                frames > 0
                    ? static_cast<double>(after.renderNanos - before.renderNanos) / frames / 1000
                    : 0);
}

void FadeProgram() {
    SetLevel(kSteps);
    DrawDensePicture();
    platform::console::Delay(500);  // the window is up and shows the picture
    Fade("window_fade_out", kSteps, 0);
    Fade("window_fade_in", 0, kSteps);
    platform::EndProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "render") return Render();
    if (mode != "fade") {
        std::fprintf(stderr, "usage: bench_window render|fade\n");
        return 2;
    }
    window::Options options;
    options.crt = argc > 2 && std::string(argv[2]) == "--crt";
    window::WindowFrontEnd frontEnd(options);
    if (!frontEnd.ok()) {
        std::fprintf(stderr, "bench_window: %s\n", frontEnd.error().c_str());
        return 1;
    }
    gFrontEnd = &frontEnd;
    platform::ResetMachine();
    platform::AttachFrontEnd(&frontEnd);
    platform::RunProgram(&FadeProgram);
    platform::AttachFrontEnd(nullptr);
    return 0;
}
