// The music engine over libmikmod 3.3.11.
//
// Driver files. A driver file is a small text file: the identification line
// "ZUK3 MUSIC DRIVER 1", then "key = value" lines (# or ; start a comment line):
//   output = pulseaudio, sdl, oss, nosound   the host outputs to try, in order
//   file   = zuk3.wav                        where the file writers (wav, raw) write
//   port   = 220h    irq = 5    dma = 1      the emulated card's resources, given back when the
//                                            program asks for autodetection
// Unknown keys are ignored. An output that cannot be opened is skipped for the next one.
//
// Host outputs. Only libmikmod drivers that fail cleanly are offered: "alsa" aborts the process in
// libmikmod 3.3.11 when there is no device, "pipe" would run a command named by the file and
// "stdout" would send raw audio to the terminal, so none of them can be named.
//
// Pacing. Device outputs pace themselves (PulseAudio and OSS block in their writes, SDL mixes in
// its own callback thread); the playback thread only naps between updates. The file writers and
// the silent output mix a fixed block per update whatever the clock says, so for them the thread
// sleeps until the block is due, keeping the music at real-time pace.
//
// libmikmod and the sound libraries below it write diagnostics to stderr. The front end owns the
// screen, so stderr goes to /dev/null around the calls that talk to the sound system and, when it
// is a terminal, for the whole time a driver is loaded.
#include "platform/music_engine.h"

#include <fcntl.h>
#include <mikmod.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gdm_format.h"
#include "platform/machine_state.h"

namespace platform::music {
namespace {

using detail::M;

constexpr std::string_view kIdentification = "ZUK3 MUSIC DRIVER 1";
constexpr std::size_t kMaxDriverFileBytes = 4096;
constexpr std::size_t kMaxModuleBytes = 8u << 20;
// libmikmod 3.3's wav, raw and nosound drivers mix this many bytes per update (drv_wav.c,
// drv_nos.c): 8192 stereo 16-bit frames.
constexpr double kFileWriterBytesPerUpdate = 32768;

// Driver-load results.
constexpr std::uint16_t kNoPort = 1, kNoIrq = 2, kNoDma = 3, kNoResponse = 6, kNoMixMemory = 8;
constexpr std::uint16_t kFileTooLarge = 9, kBadIdentification = 10, kReadFailure = 11;
// Module-load results.
constexpr std::uint16_t kCorrupt = 1, kBadFormat = 3, kNoMemory = 4, kBadSamples = 5;

// clang-format off
struct Output {
    std::string_view alias;  // libmikmod's driver alias
    bool writesFile;         // takes the driver file's "file" setting
    int napMs;               // pause between updates of an output that paces itself; 0: the
                             // output mixes a fixed block per update and is paced by the thread
};
constexpr std::array<Output, 7> kOutputs = {{
    {"pulseaudio", false, 10},  // blocks in its writes
    {"sdl",        false, 50},  // mixes in SDL's own thread; the update has nothing to do
    {"openal",     false, 10},  // refills its queue of buffers
    {"oss",        false, 10},  // blocks in its writes
    {"nosound",    false, 0},
    {"wav",        true,  0},
    {"raw",        true,  0},
}};
// clang-format on

struct DriverFile {
    std::vector<std::string> outputs;
    std::string file = "zuk3.wav";
    std::optional<std::uint16_t> port;
    std::optional<std::uint8_t> irq, dma;
};

// What lasts as long as the process: libmikmod's registrations, the playback thread and the
// statistics. What the program loaded and plays is machine state (M.music), which a machine reset
// releases.
struct Engine {
    bool registered = false;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    std::atomic<bool> threadRunning{false};
    std::atomic<std::uint64_t> updates{0};
    std::atomic<std::uint64_t> cpuNanos{0};

    EngineStats stats;

    // At process exit, a thread still playing (the program ended without its exit hook) is
    // stopped rather than left to terminate the process.
    ~Engine() {
        if (!thread.joinable()) return;
        {
            std::lock_guard lock(mutex);
            stopRequested = true;
        }
        wake.notify_all();
        thread.join();
    }
};

Engine& E() {
    static Engine engine;
    return engine;
}

// The host output in use, or null.
const Output* CurrentOutput() {
    return M.music.output < 0 ? nullptr : &kOutputs[static_cast<std::size_t>(M.music.output)];
}

// Points stderr at /dev/null; returns the descriptor to give back to RestoreStderr.
int QuietStderr() {
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 2);
        ::close(null);
    }
    return saved;
}

void RestoreStderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
}

// Stderr kept quiet for the span of one call into the sound system.
struct QuietCall {
    int saved = QuietStderr();
    ~QuietCall() { RestoreStderr(saved); }
};

std::string Trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A number in decimal, or in hex as 220h or 0x220; nothing when malformed or above `max`.
std::optional<unsigned> Number(std::string text, unsigned max) {
    text = Lower(text);
    unsigned base = 10;
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0) {
        text.erase(0, 2);
        base = 16;
    } else if (text.size() > 1 && text.back() == 'h') {
        text.pop_back();
        base = 16;
    }
    if (text.empty() || text.size() > 8) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
    }
    if (value > max) return std::nullopt;
    return value;
}

// Reads the driver file through the DOS file services; 0 or a driver-load result.
std::uint16_t ReadDriverFile(const std::string& name, std::uint32_t position, DriverFile& out) {
    dos::Handle handle = dos::kNoHandle;
    if (dos::OpenRead(name, handle) != 0) return kReadFailure;
    std::string text(kMaxDriverFileBytes + 1, '\0');
    std::size_t got = 0;
    const bool ok =
        dos::Seek(handle, position) == 0 && dos::Read(handle, text.data(), text.size(), got) == 0;
    dos::Close(handle);
    if (!ok) return kReadFailure;
    if (got > kMaxDriverFileBytes) return kFileTooLarge;
    text.resize(got);

    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (first) {
            if (line != kIdentification) return kBadIdentification;
            first = false;
            continue;
        }
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return kBadIdentification;  // not a driver file of ours
        const std::string key = Lower(Trim(std::string_view(line).substr(0, eq)));
        const std::string value = Trim(std::string_view(line).substr(eq + 1));
        if (key == "output") {
            out.outputs.clear();
            std::size_t at = 0;
            while (at <= value.size()) {
                std::size_t comma = value.find(',', at);
                if (comma == std::string::npos) comma = value.size();
                const std::string alias =
                    Lower(Trim(std::string_view(value).substr(at, comma - at)));
                if (!alias.empty()) out.outputs.push_back(alias);
                at = comma + 1;
            }
        } else if (key == "file") {
            out.file = value;
        } else if (key == "port") {
            // 0xFFFF is the autodetect request itself, never a port.
            if (const auto v = Number(value, 0xFFFE)) out.port = static_cast<std::uint16_t>(*v);
        } else if (key == "irq") {
            if (const auto v = Number(value, 15)) out.irq = static_cast<std::uint8_t>(*v);
        } else if (key == "dma") {
            if (const auto v = Number(value, 7)) out.dma = static_cast<std::uint8_t>(*v);
        }
    }
    if (first) return kBadIdentification;  // empty file
    return 0;
}

// A file name the wav/raw writers may take: libmikmod splits its settings at commas, so none.
bool UsableFileName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

void RegisterOnce() {
    Engine& e = E();
    if (e.registered) return;
    MikMod_InitThreads();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterLoader(&load_gdm);
    e.registered = true;
}

// Tries the outputs in order; 0 or a driver-load result.
std::uint16_t OpenOutput(const DriverFile& file, int mixRate) {
    int lastError = 0;
    for (const std::string& alias : file.outputs) {
        const auto found = std::find_if(kOutputs.begin(), kOutputs.end(),
                                        [&](const Output& o) { return o.alias == alias; });
        if (found == kOutputs.end()) continue;
        std::string params;
        if (found->writesFile) {
            if (!UsableFileName(file.file)) continue;
            params = "file=" + file.file;
        }
        const int device = MikMod_DriverFromAlias(alias.c_str());
        if (device <= 0) continue;
        md_device = static_cast<UWORD>(device);
        md_mixfreq = static_cast<UWORD>(mixRate);
        md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX | DMODE_INTERP;
        md_pansep = 128;
        md_reverb = 0;
        int result;
        {
            QuietCall quiet;
            result = MikMod_Init(params.c_str());
        }
        if (result == 0) {
            M.music.output = static_cast<int>(found - kOutputs.begin());
            M.music.mixRate = md_mixfreq;
            return 0;
        }
        lastError = MikMod_errno;
    }
    if (lastError == MMERR_OUT_OF_MEMORY || lastError == MMERR_INITIALIZING_MIXER)
        return kNoMixMemory;
    return kNoResponse;
}

std::uint64_t ThreadCpuNanos() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(t.tv_nsec);
}

std::chrono::duration<double> BlockTime() {
    return std::chrono::duration<double>(kFileWriterBytesPerUpdate / (M.music.mixRate * 4.0));
}

// The playback thread: updates the engine, then sleeps until the next update is due. It is
// given what it needs from the machine's state and touches nothing else of it.
void PlaybackLoop(const Output& output, std::chrono::duration<double> blockTime) {
    Engine& e = E();
    const bool pacesItself = output.napMs > 0;
    const auto nap = std::chrono::milliseconds(output.napMs);
    const auto start = std::chrono::steady_clock::now();
    const auto block = std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
    std::unique_lock lock(e.mutex);
    for (std::uint64_t n = 1; !e.stopRequested; ++n) {
        lock.unlock();
        MikMod_Update();
        e.updates.fetch_add(1, std::memory_order_relaxed);
        e.cpuNanos.store(ThreadCpuNanos(), std::memory_order_relaxed);
        lock.lock();
        const auto due = pacesItself
                             ? std::chrono::steady_clock::now() + nap
                             : start + block * static_cast<std::chrono::steady_clock::rep>(n);
        e.wake.wait_until(lock, due, [&] { return e.stopRequested; });
    }
    e.cpuNanos.store(ThreadCpuNanos(), std::memory_order_relaxed);
}

void StopThread() {
    Engine& e = E();
    if (!e.thread.joinable()) return;
    {
        std::lock_guard lock(e.mutex);
        e.stopRequested = true;
    }
    e.wake.notify_all();
    e.thread.join();
    e.threadRunning = false;
}

// Checks that every block the header points at lies inside the file and that the orders name
// existing patterns, so a truncated or damaged module is refused before libmikmod plays it.
bool BlocksInside(const std::vector<std::uint8_t>& b) {
    const std::uint64_t size = b.size();
    const std::uint64_t orders = b[gdm::kLastOrder] + 1u;
    const std::uint64_t orderList = gdm::Get32(b, gdm::kOrderOffset);
    if (orderList + orders > size) return false;
    // An order naming a missing pattern would play noise (254 and 255 are markers libmikmod skips).
    for (std::uint64_t i = 0; i < orders; ++i) {
        const std::uint8_t pattern = b[orderList + i];
        if (pattern > b[gdm::kLastPattern] && pattern < gdm::kFirstOrderMarker) return false;
    }
    const std::uint64_t samples = b[gdm::kLastSample] + 1u;
    const std::uint64_t headers = gdm::Get32(b, gdm::kSampleHeaderOffset);
    if (headers + samples * gdm::kSampleHeaderBytes > size) return false;
    std::uint64_t data = gdm::Get32(b, gdm::kSampleDataOffset);
    for (std::uint64_t i = 0; i < samples; ++i)
        data += gdm::Get32(b, headers + i * gdm::kSampleHeaderBytes + gdm::kSampleLength);
    if (data > size) return false;
    std::uint64_t at = gdm::Get32(b, gdm::kPatternOffset);
    for (unsigned p = 0; p < b[gdm::kLastPattern] + 1u; ++p) {
        if (at + gdm::kPatternLengthBytes > size) return false;
        const std::uint32_t length = gdm::Get16(b, at);
        if (length < gdm::kPatternLengthBytes || at + length > size) return false;
        at += length;
    }
    return true;
}

// Stops the thread, frees the module and closes the output; the state is then as before the
// driver was loaded. Does nothing when no driver is loaded.
void Release() {
    detail::MusicEngine& music = M.music;
    if (!music.driverLoaded) return;
    StopThread();
    if (music.module != nullptr) {
        Player_Stop();
        Player_Free(music.module);
        music.module = nullptr;
    }
    {
        QuietCall quiet;
        MikMod_Exit();
    }
    music.playing = false;
    music.output = -1;
    music.driverLoaded = false;
    RestoreStderr(music.heldStderr);
    music.heldStderr = -1;
}

}  // namespace

std::uint16_t LoadDriver(const std::string& fileName, std::uint32_t position,
                         std::uint8_t rateSetting, std::uint16_t /*bufferSize*/,
                         std::uint16_t& port, std::uint8_t& irq, std::uint8_t& dma) {
    if (M.music.driverLoaded) ReleaseDriver();
    DriverFile file;
    if (const std::uint16_t result = ReadDriverFile(fileName, position, file)) return result;
    // The resources the card uses: explicit choices stand, autodetect takes the driver file's.
    if (port == 0xFFFF && !file.port) return kNoPort;
    if (irq == 255 && !file.irq) return kNoIrq;
    if (dma == 255 && !file.dma) return kNoDma;

    RegisterOnce();
    const int mixRate = rateSetting == 44 || rateSetting == 45 || rateSetting == 0
                            ? 44100
                            : std::clamp(rateSetting * 1000, 8000, 48000);
    const int held = ::isatty(2) ? QuietStderr() : -1;
    if (const std::uint16_t result = OpenOutput(file, mixRate)) {
        RestoreStderr(held);
        return result;
    }
    M.music.heldStderr = held;
    if (port == 0xFFFF) port = *file.port;
    if (irq == 255) irq = *file.irq;
    if (dma == 255) dma = *file.dma;
    M.music.driverLoaded = true;
    ++E().stats.driverLoads;
    return 0;
}

void ReleaseDriver() {
    Engine& e = E();
    ++e.stats.releaseCalls;
    if (!M.music.driverLoaded) return;
    Release();
    ++e.stats.driverReleases;
}

bool HasExpandedMemory() {
    return false;
}

std::uint16_t LoadMusicModule(dos::Handle file, std::uint32_t position, std::uint16_t& /*flags*/,
                              ModuleHeaderBytes& header) {
    if (!M.music.driverLoaded) return kNoMemory;  // nowhere to put the samples
    DiscardMusicModule();
    if (dos::Seek(file, position) != 0) return kCorrupt;
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 65536);
        std::size_t got = 0;
        if (dos::Read(file, bytes.data() + at, 65536, got) != 0) return kCorrupt;
        bytes.resize(at + got);
        if (got < 65536) break;
        if (bytes.size() > kMaxModuleBytes) return kNoMemory;
    }
    const auto textAt = [&](std::size_t at, std::string_view text) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, text.size()) ==
               text;
    };
    if (bytes.size() < gdm::kMagicText.size() || !textAt(gdm::kMagic, gdm::kMagicText))
        return kBadFormat;
    if (bytes.size() < gdm::kHeaderBytes) return kCorrupt;
    std::copy_n(bytes.begin(), gdm::kHeaderBytes, header.begin());
    if (!textAt(gdm::kSecondMagic, gdm::kSecondMagicText)) return kBadFormat;
    if (!BlocksInside(bytes)) return kCorrupt;

    MODULE* module = Player_LoadMem(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), 64, 0);
    if (module == nullptr) {
        switch (MikMod_errno) {
            case MMERR_NOT_A_MODULE:
                return kBadFormat;
            case MMERR_OUT_OF_MEMORY:
                return kNoMemory;
            case MMERR_SAMPLE_TOO_BIG:
            case MMERR_LOADING_SAMPLEINFO:
            case MMERR_UNKNOWN_WAVE_TYPE:
                return kBadSamples;
            default:
                return kCorrupt;
        }
    }
    // libmikmod maps most GDM pan values wrongly; take the header's 0..15 (16 = surround) again.
    for (int ch = 0; ch < module->numchn && ch < gdm::kChannelSlots; ++ch) {
        const std::uint8_t pan = header[gdm::kPanMap + ch];
        if (pan <= gdm::kMaxPan) module->panning[ch] = static_cast<UWORD>(pan * 17);
        if (pan == gdm::kSurroundPan) module->panning[ch] = PAN_SURROUND;
    }
    module->wrap = 1;  // background music: start again at the end
    module->loop = 1;  // and follow jumps back
    M.music.module = module;
    return 0;
}

std::uint16_t BeginOutput(std::uint8_t /*channels*/, std::uint8_t /*options*/) {
    // The mixer already has a voice per module channel; this only switches the output on.
    if (!M.music.driverLoaded) return 1;
    QuietCall quiet;
    return static_cast<std::uint16_t>(MikMod_EnableOutput());
}

void BeginPlayback() {
    Engine& e = E();
    if (!M.music.driverLoaded || M.music.module == nullptr || e.thread.joinable()) return;
    {
        QuietCall quiet;
        Player_Start(M.music.module);
    }
    M.music.playing = true;
    e.stopRequested = false;
    e.updates = 0;
    e.cpuNanos = 0;
    e.threadRunning = true;
    e.thread = std::thread(PlaybackLoop, std::cref(*CurrentOutput()), BlockTime());
}

void EndPlayback() {
    StopThread();
    if (M.music.playing) Player_Stop();
    M.music.playing = false;
}

void EndOutput() {
    StopThread();
    if (M.music.driverLoaded) MikMod_DisableOutput();
}

void DiscardMusicModule() {
    StopThread();
    if (M.music.module == nullptr) return;
    Player_Free(M.music.module);
    M.music.module = nullptr;
    M.music.playing = false;
}

EngineStats Stats() {
    Engine& e = E();
    const MODULE* module = M.music.module;
    const Output* output = CurrentOutput();
    EngineStats s = e.stats;
    s.driverLoaded = M.music.driverLoaded;
    s.moduleLoaded = module != nullptr;
    s.playbackThreadRunning = e.threadRunning;
    s.output = output != nullptr ? std::string(output->alias) : std::string();
    s.updates = e.updates;
    s.playbackThreadCpuNanos = e.cpuNanos;
    if (module != nullptr) {
        s.moduleChannels = module->numchn;
        for (int ch = 0; ch < module->numchn && ch < gdm::kChannelSlots; ++ch)
            s.panning[ch] = static_cast<std::uint16_t>(module->panning[ch]);
    }
    return s;
}

void ResetStats() {
    Engine& e = E();
    e.stats = EngineStats{};
    e.updates = 0;
    e.cpuNanos = 0;
}

double SecondsMixed() {
    const Output* output = CurrentOutput();
    if (output == nullptr || output->napMs > 0) return 0;
    return static_cast<double>(E().updates) * BlockTime().count();
}

}  // namespace platform::music

namespace platform::detail {

void ReleaseMusicEngine() {
    music::Release();
}

}  // namespace platform::detail
