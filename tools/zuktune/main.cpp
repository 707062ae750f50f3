// zuktune SOURCE OUT.gdm: compiles a tune source into a GDM module. The module is written to a
// private temporary file beside OUT and renamed, so a failed run never leaves a half-written
// module and no link planted beside OUT is followed.
#include <cstdio>
#include <iostream>

#include "tools/common/files.h"
#include "tools/zuktune/tune.h"

namespace {
// A tune source is a page or two of text; this bounds what the tool holds.
constexpr std::size_t kMaxSourceBytes = 4u << 20;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zuktune SOURCE OUT.gdm\n";
        return 2;
    }
    std::string text;
    if (const std::string why = tools::ReadRegularFile(argv[1], kMaxSourceBytes, text);
        !why.empty()) {
        std::cerr << "zuktune: " << argv[1] << ": cannot be read: " << why << "\n";
        return 1;
    }
    zuktune::Song song;
    std::string error;
    if (!zuktune::ParseTune(text, song, error)) {
        std::cerr << argv[1] << ":" << error << "\n";
        return 1;
    }
    std::vector<zuktune::Sample> samples;
    for (const zuktune::Instrument& ins : song.instruments)
        samples.push_back(zuktune::Synthesize(ins));
    const std::vector<std::uint8_t> module = zuktune::WriteGdm(song, samples);

    if (const std::string why = tools::WriteFileAtomically(
            argv[2], {reinterpret_cast<const char*>(module.data()), module.size()});
        !why.empty()) {
        std::cerr << "zuktune: " << argv[2] << ": cannot be written: " << why << "\n";
        return 1;
    }
    const zuktune::Timeline timeline = zuktune::PlayOrder(song);
    std::printf(
        "zuktune: %s: %zu channels, %zu patterns, %zu orders, %zu samples, %zu bytes, "
        "%.1f s%s\n",
        argv[2], song.pans.size(), song.patterns.size(), song.orders.size(), samples.size(),
        module.size(), timeline.length, timeline.loops ? ", loops" : "");
    return 0;
}
