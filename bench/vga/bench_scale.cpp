// bench_scale: what turning the VGA's 720x400 frame into the output picture costs per frame, at
// scales 2 and 3, plain, 4:3, with the CRT look and both; and for one changed 9x16 cell. Not a
// test.
//
//   bench_scale [SECONDS]   each case runs for SECONDS (default 1) of CPU time
//
// Prints "name value" lines: microseconds of this thread's CPU time per whole frame (or per cell),
// the median of ten batches (CPU time, so other work on the machine inflates it less than wall
// time), and the output's size in MiB.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frontends/vga/scale.h"
#include "frontends/vga/vga.h"

namespace {

// This thread's CPU time in microseconds.
double CpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The median over ten batches of the CPU microseconds one call of `work` takes.
template <typename Work>
double MedianMicros(double seconds, Work work) {
    std::vector<double> batches;
    for (int b = 0; b < 10; ++b) {
        const double start = CpuMicros();
        long calls = 0;
        double now = start;
        // Calls in bursts of 16, so reading the clock costs little beside a cell's few pixels.
        for (; now - start < seconds * 1e5; now = CpuMicros()) {
            for (int i = 0; i < 16; ++i) work();
            calls += 16;
        }
        batches.push_back((now - start) / static_cast<double>(calls));
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: bench_scale [SECONDS]\n");
        return 2;
    }
    // A picture of many colours (the cost does not depend on them).
    std::vector<std::uint8_t> frame(vga::kFrameBytes);
    std::mt19937 random(1);
    for (std::uint8_t& byte : frame) byte = static_cast<std::uint8_t>(random());

    for (int scale : {1, 2, 3}) {
        for (bool aspect43 : {false, true}) {
            for (bool crt : {false, true}) {
                const vga::Look look{scale, aspect43, crt};
                const int width = vga::OutputWidth(look), height = vga::OutputHeight(look);
                std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
                const std::string name = "scale" + std::to_string(scale) +
                                         (aspect43 ? "_4:3" : "") + (crt ? "_crt" : "");
                const double frameMicros =
                    MedianMicros(seconds, [&] { vga::ScaleFrame(look, frame.data(), out.data()); });
                const vga::Rect cell{9 * 40, 16 * 12, vga::kCellWidth, vga::kCellHeight};
                const vga::Rect target = vga::OutputRect(look, cell);
                std::uint8_t* at = out.data() + (static_cast<std::size_t>(target.y) * width +
                                                 static_cast<std::size_t>(target.x)) *
                                                    4;
                const double cellMicros = MedianMicros(
                    seconds, [&] { vga::ScaleRect(look, frame.data(), cell, at, width * 4); });
                std::printf("%s_frame_us %.1f\n%s_cell_us %.3f\n%s_output_mib %.1f\n", name.c_str(),
                            frameMicros, name.c_str(), cellMicros, name.c_str(),
                            static_cast<double>(out.size()) / (1 << 20));
            }
        }
    }
    return 0;
}
