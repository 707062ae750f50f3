// bench_music [SECONDS]: plays the issue's tune through the engine's silent output for SECONDS
// (default 30) at real-time pace and reports the CPU time its playback thread used, as a share of
// one core. The goal is at most 3 %.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/music_engine.h"

namespace {

namespace engine = platform::music;
namespace fs = std::filesystem;

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument makes atof return 0, so it falls into the usage branch below, as a
    // negative one does.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: bench_music [SECONDS]\n");
        return 2;
    }
    // A folder with the tune and a driver file that selects the silent output.
    std::string folder = (fs::temp_directory_path() / "bench_music-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside the string's own buffer, so folder then names the
    // directory it created.
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    std::error_code error;
    fs::copy_file(fs::path(ZUK_ISSUE_DIR) / "zuk3.gdm", fs::path(folder) / "zuk3.gdm", error);
    if (error) {
        std::fprintf(stderr, "bench_music: no %s/zuk3.gdm (build the issue first)\n",
                     ZUK_ISSUE_DIR);
        return 1;
    }
    std::ofstream(fs::path(folder) / "SILENT.MSE") << "ZUK3 MUSIC DRIVER 1\noutput = nosound\n";
    // The driver and the tune are opened by relative name below, so the working directory must be
    // the temporary folder from here on.
    if (::chdir(folder.c_str()) != 0) return 1;

    platform::ResetMachine();
    std::uint16_t port = 0x220;
    std::uint8_t irq = 5, dma = 1;
    if (engine::LoadDriver("SILENT.MSE", 0, 45, 4096, port, irq, dma) != 0) return 1;
    platform::dos::Handle module = platform::dos::kNoHandle;
    engine::ModuleHeaderBytes header{};
    std::uint16_t flags = 0;
    if (platform::dos::OpenRead("zuk3.gdm", module) != 0 ||
        engine::LoadMusicModule(module, 0, flags, header) != 0)
        return 1;
    platform::dos::Close(module);
    engine::BeginOutput(6, 0);

    // Both clocks start after the driver and module setup, so only playback is measured.
    const double processBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    engine::BeginPlayback();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The engine's figures are read while playback is still running, before EndPlayback stops it.
    const engine::EngineStats stats = engine::Stats();
    const double mixed = engine::SecondsMixed();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // This difference covers every thread of the process, including the sleeping main thread, so
    // it can exceed the playback thread's own figure.
    const double process = ProcessCpuSeconds() - processBefore;
    engine::EndPlayback();
    engine::EndOutput();
    engine::DiscardMusicModule();
    engine::ReleaseDriver();
    fs::remove_all(folder, error);

    // The thread's CPU time comes in nanoseconds. Its share of one core is its CPU time over the
    // wall time: for example, 0.6 s of CPU over 30 s of wall time prints 2.00 %.
    const double thread = stats.playbackThreadCpuNanos / 1e9;
    std::printf("tune played %.1f s in %.1f s of wall time (%llu updates)\n", mixed, wall,
                static_cast<unsigned long long>(stats.updates));
    std::printf("playback thread CPU: %.1f ms = %.2f %% of one core (goal <= 3 %%)\n",
                thread * 1000, 100 * thread / wall);
    std::printf("whole process CPU:   %.1f ms = %.2f %% of one core\n", process * 1000,
                100 * process / wall);
    return 0;
}
