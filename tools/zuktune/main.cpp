// zuktune SOURCE OUT.gdm: compiles a tune source into a GDM module. The module is written to a
// temporary file beside OUT and renamed, so a failed run never leaves a half-written module.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/zuktune/tune.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zuktune SOURCE OUT.gdm\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "zuktune: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    zuktune::Song song;
    std::string error;
    if (!zuktune::ParseTune(text.str(), song, error)) {
        std::cerr << argv[1] << ":" << error << "\n";
        return 1;
    }
    std::vector<zuktune::Sample> samples;
    for (const zuktune::Instrument& ins : song.instruments)
        samples.push_back(zuktune::Synthesize(ins));
    const std::vector<std::uint8_t> module = zuktune::WriteGdm(song, samples);

    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(module.data()),
                  static_cast<std::streamsize>(module.size()));
        if (!out.flush()) {
            std::cerr << "zuktune: cannot write " << temporary << "\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << "zuktune: cannot write " << argv[2] << "\n";
        std::remove(temporary.c_str());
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
