// The music engine over libmikmod 3.3.11.
//
// Driver files: see driver_file.h. An output that cannot be opened is skipped for the next one.
//
// Recordings. The wav and raw outputs write the driver file's `file`, which the engine creates
// itself (no link followed, nothing but a regular file of one name written) and hands to libmikmod
// by its descriptor. When the engine is released it makes the WAV header count the bytes that are
// in the file, and when fewer went in than were mixed (a full disk) it leaves a message for the
// front end to print.
//
// Host outputs. Only libmikmod drivers that fail cleanly are offered: "alsa" aborts the process in
// libmikmod 3.3.11 when there is no device, "pipe" would run a command named by the file and
// "stdout" would send raw audio to the terminal, so none of them can be named.
//
// Pacing. Device outputs pace themselves (PulseAudio and OSS block in their writes, SDL mixes in
// its own callback thread); the playback thread only naps between updates. The file writers and
// the silent output mix a fixed block per update whatever the clock says, so for them the thread
// sleeps until the block is due (NextUpdateDue), keeping the music at real-time pace, and after a
// stall it goes on from where it was instead of catching up.
//
// Shutdown. An output can hang in its update (a stuck audio device); stopping waits at most
// kStopWait for the playback thread and otherwise leaves it behind, so the program still ends.
//
// libmikmod and the sound libraries below it write diagnostics to stderr. The front end owns the
// screen, so stderr goes to /dev/null around the calls that talk to the sound system and, when it
// is a terminal, for the whole time a driver is loaded.
#include "platform/music_engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <mikmod.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/driver_file.h"
#include "platform/gdm_check.h"
#include "platform/gdm_format.h"
#include "platform/machine_state.h"
#include "platform/music_host.h"

namespace platform::music {
namespace {

using detail::M;

constexpr std::size_t kMaxDriverFileBytes = 4096;
constexpr std::size_t kMaxModuleBytes = 8u << 20;
// libmikmod 3.3's wav, raw and nosound drivers mix this many bytes per update (drv_wav.c,
// drv_nos.c): 8192 stereo 16-bit frames.
constexpr double kFileWriterBytesPerUpdate = 32768;
// libmikmod's WAV header (16-bit PCM) and the bytes of one stereo 16-bit frame.
constexpr std::size_t kWavHeaderBytes = 44;
constexpr std::size_t kFrameBytes = 4;
// How long stopping waits for the playback thread before leaving it behind.
constexpr auto kStopWait = std::chrono::seconds(1);

// Driver-load results.
constexpr std::uint16_t kNoPort = 1, kNoIrq = 2, kNoDma = 3, kNoResponse = 6, kNoMixMemory = 8;
constexpr std::uint16_t kFileTooLarge = 9, kReadFailure = 11;  // and kNotADriverFile (10)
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

// What lasts as long as the process: libmikmod's registrations, the playback thread and the
// statistics. What the program loaded and plays is machine state (M.music), which a machine reset
// releases.
struct Engine {
    bool registered = false;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;  // under `mutex`
    bool threadDone = false;     // under `mutex`: the playback loop has returned
    std::atomic<bool> threadRunning{false};
    std::atomic<std::uint64_t> updates{0};
    std::atomic<std::uint64_t> cpuNanos{0};
    // A playback thread left behind in a stuck update. libmikmod stays as it was until the thread
    // comes back (if ever); the next LoadDriver then finishes the release.
    bool abandoned = false;
    void (*update)() = MikMod_Update;

    EngineStats stats;

    // At process exit, a thread still playing (the program ended without its exit hook) is
    // stopped, within kStopWait, rather than left to terminate the process.
    ~Engine();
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

// Reads the driver file through the DOS file services; 0 or a driver-load result.
std::uint16_t ReadDriverFile(const std::string& name, std::uint32_t position, DriverSettings& out) {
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
    return ParseDriverFile(text, out);
}

// Creates (or empties) the recording file `name` for the wav or raw output: never through a link
// (O_NOFOLLOW), never a FIFO or device (found without blocking), never a file that has other
// names (a hard link). Returns its descriptor, or -1.
int OpenRecording(const std::string& name) {
    const int fd = ::open(
        name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The name libmikmod opens to write the recording: the engine's own descriptor, so nothing in
// the folder can change which file that is; the plain name where /proc is not there.
std::string RecordingPath(int fd, const std::string& name) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::access(path.c_str(), W_OK) == 0 ? path : name;
}

void RegisterOnce() {
    Engine& e = E();
    if (e.registered) return;
    MikMod_InitThreads();
    host::RegisterDrivers();
    MikMod_RegisterLoader(&load_gdm);
    e.registered = true;
}

// libmikmod's sdl output starts SDL's audio subsystem, and with it SDL's device hot-plug thread,
// but never finishes it: not when the device fails to open, not at MikMod_Exit. Called after
// either, this finishes the start libmikmod made. SDL is reached through the library libmikmod
// already loaded, so the build needs no SDL headers; when libmikmod's SDL_Init itself failed,
// or there is no SDL, there is nothing to finish.
void FinishSdlAudio() {
    constexpr std::uint32_t kSdlInitAudio = 0x10;
    using WasInit = std::uint32_t (*)(std::uint32_t);
    using QuitSubSystem = void (*)(std::uint32_t);
    const auto wasInit = reinterpret_cast<WasInit>(::dlsym(RTLD_DEFAULT, "SDL_WasInit"));
    const auto quit = reinterpret_cast<QuitSubSystem>(::dlsym(RTLD_DEFAULT, "SDL_QuitSubSystem"));
    if (wasInit == nullptr || quit == nullptr || (wasInit(kSdlInitAudio) & kSdlInitAudio) == 0)
        return;
    quit(kSdlInitAudio);
}

// Tries the outputs in order; 0 or a driver-load result.
std::uint16_t OpenOutput(const DriverSettings& file, int mixRate) {
    int lastError = 0;
    for (const std::string& alias : file.outputs) {
        const auto found = std::find_if(kOutputs.begin(), kOutputs.end(),
                                        [&](const Output& o) { return o.alias == alias; });
        if (found == kOutputs.end()) continue;
        const int device = host::DriverFromAlias(alias);
        if (device <= 0) continue;
        std::string params;
        int recording = -1;
        if (found->writesFile) {
            recording = OpenRecording(file.file);
            if (recording < 0) continue;
            params = "file=" + RecordingPath(recording, file.file);
        }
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
            M.music.recordingFd = recording;
            M.music.recordingName = file.file;
            return 0;
        }
        if (recording >= 0) ::close(recording);
        lastError = MikMod_errno;
        if (alias == "sdl") {
            QuietCall quiet;
            FinishSdlAudio();
        }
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
    using Clock = std::chrono::steady_clock;
    Engine& e = E();
    const bool pacesItself = output.napMs > 0;
    const auto nap = std::chrono::milliseconds(output.napMs);
    const auto block = std::chrono::duration_cast<std::chrono::nanoseconds>(blockTime).count();
    const auto nanosNow = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    };
    Pacing pacing{nanosNow(), 0};
    std::unique_lock lock(e.mutex);
    while (!e.stopRequested) {
        lock.unlock();
        e.update();
        e.updates.fetch_add(1, std::memory_order_relaxed);
        e.cpuNanos.store(ThreadCpuNanos(), std::memory_order_relaxed);
        const std::int64_t due = NextUpdateDue(pacing, nanosNow(), block);
        lock.lock();
        const auto wakeAt =
            pacesItself ? Clock::now() + nap : Clock::time_point(std::chrono::nanoseconds(due));
        e.wake.wait_until(lock, wakeAt, [&] { return e.stopRequested; });
    }
    e.cpuNanos.store(ThreadCpuNanos(), std::memory_order_relaxed);
    e.threadDone = true;
    e.wake.notify_all();
}

// Stops the playback thread: true when it has stopped (or none ran), false when it did not come
// back from its update within kStopWait and was left behind.
bool StopThread() {
    Engine& e = E();
    if (e.abandoned) return false;
    if (!e.thread.joinable()) return true;
    std::unique_lock lock(e.mutex);
    e.stopRequested = true;
    e.wake.notify_all();
    if (!e.wake.wait_for(lock, kStopWait, [&] { return e.threadDone; })) {
        e.abandoned = true;
        lock.unlock();
        e.thread.detach();
        return false;
    }
    lock.unlock();
    e.thread.join();
    e.threadRunning = false;
    return true;
}

// libmikmod's state that a left-behind playback thread kept: released once it has come back.
MODULE* leftModule = nullptr;

void ReleaseLeftBehind() {
    if (leftModule != nullptr) {
        Player_Stop();
        Player_Free(leftModule);
        leftModule = nullptr;
    }
    QuietCall quiet;
    MikMod_Exit();
}

// True when no thread of the engine is stuck any more: a left-behind thread that has come back
// is forgotten, and the libmikmod state it kept is released.
bool ThreadGone() {
    Engine& e = E();
    if (!e.abandoned) return true;
    {
        std::lock_guard lock(e.mutex);
        if (!e.threadDone) return false;
    }
    e.abandoned = false;
    e.threadRunning = false;
    ReleaseLeftBehind();
    return true;
}

Engine::~Engine() {
    if (thread.joinable()) StopThread();
}

// Writes a 16-bit stereo PCM WAV header counting `dataBytes` at the start of the file.
bool WriteWavHeader(int fd, std::uint64_t dataBytes, int rate) {
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        h[at] = static_cast<std::uint8_t>(v);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, static_cast<std::uint32_t>(kWavHeaderBytes - 8 + dataBytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 2);  // stereo
    put32(24, static_cast<std::uint32_t>(rate));
    put32(28, static_cast<std::uint32_t>(rate) * kFrameBytes);
    put16(32, kFrameBytes);
    put16(34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, static_cast<std::uint32_t>(dataBytes));
    return ::pwrite(fd, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size());
}

// Why writing to the recording at its end fails now: the error a one-byte write gives (the byte is
// taken back), or a general phrase when it does not fail.
std::string WhyWritesFail(int fd, std::uint64_t size) {
    const char probe = 0;
    if (::pwrite(fd, &probe, 1, static_cast<off_t>(size)) < 0) return std::strerror(errno);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // The byte stays; the recording is one byte longer than its header says.
    }
    return "a write failed";
}

// After libmikmod has closed the recording: makes it true to the bytes that reached the file (a
// WAV header counting exactly the whole frames that are there, or an empty file when not even a
// header fits), and, when fewer bytes went in than were mixed, leaves a message for the user.
void FinishRecording(detail::MusicEngine& music, const Output& output, std::uint64_t updates) {
    const int fd = music.recordingFd;
    music.recordingFd = -1;
    if (fd < 0) return;
    struct stat info {};
    const std::uint64_t size =
        ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    const bool wav = output.alias == "wav";
    const std::uint64_t header = wav ? kWavHeaderBytes : 0;
    std::uint64_t data = size > header ? size - header : 0;
    data -= data % kFrameBytes;
    if (wav && !WriteWavHeader(fd, data, music.mixRate)) data = 0;
    const std::uint64_t kept = data == 0 && wav && size < header ? 0 : header + data;
    if (kept != size && ::ftruncate(fd, static_cast<off_t>(kept)) != 0) {
        // A file that cannot be cut keeps its extra bytes past what its header counts.
    }
    const std::uint64_t mixed = updates * static_cast<std::uint64_t>(kFileWriterBytesPerUpdate);
    if (data < mixed) {
        char seconds[32];
        std::snprintf(
            seconds, sizeof seconds, "%.1f",
            static_cast<double>(data) / (music.mixRate * static_cast<double>(kFrameBytes)));
        LeaveHostMessage("the music recording in " + music.recordingName + " stopped after " +
                         seconds + " s: " + WhyWritesFail(fd, kept) +
                         (wav ? " (its header counts what it holds)" : ""));
    }
    ::close(fd);
}

// Stops the thread, frees the module and closes the output; the state is then as before the
// driver was loaded. Does nothing when no driver is loaded. When the playback thread is stuck in
// its update, libmikmod and the module are left to it and only the machine's side is cleared.
void Release() {
    detail::MusicEngine& music = M.music;
    if (!music.driverLoaded) return;
    const Output* output = CurrentOutput();
    if (StopThread()) {
        if (music.module != nullptr) {
            Player_Stop();
            Player_Free(music.module);
        }
        {
            QuietCall quiet;
            MikMod_Exit();
            if (output != nullptr && output->alias == "sdl") FinishSdlAudio();
        }
        FinishRecording(music, *output, E().updates);
    } else {
        leftModule = music.module;
        if (music.recordingFd >= 0) ::close(music.recordingFd);
        music.recordingFd = -1;
    }
    music.module = nullptr;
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
    DriverSettings file;
    if (const std::uint16_t result = ReadDriverFile(fileName, position, file)) return result;
    // The resources the card uses: explicit choices stand, autodetect takes the driver file's.
    if (port == 0xFFFF && !file.port) return kNoPort;
    if (irq == 255 && !file.irq) return kNoIrq;
    if (dma == 255 && !file.dma) return kNoDma;

    // A playback thread left behind in a stuck device still holds the sound system.
    if (!ThreadGone()) return kNoResponse;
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
    // The size is known before anything is read: a module larger than the cap is refused without
    // holding any of it.
    std::uint64_t fileBytes = 0;
    if (dos::FileSize(file, fileBytes) != 0 || dos::Seek(file, position) != 0) return kCorrupt;
    const std::uint64_t moduleBytes = fileBytes > position ? fileBytes - position : 0;
    if (moduleBytes > kMaxModuleBytes) return kNoMemory;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(moduleBytes));
    std::size_t got = 0;
    if (dos::Read(file, bytes.data(), bytes.size(), got) != 0) return kCorrupt;
    bytes.resize(got);
    const auto textAt = [&](std::size_t at, std::string_view text) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, text.size()) ==
               text;
    };
    if (bytes.size() < gdm::kMagicText.size() || !textAt(gdm::kMagic, gdm::kMagicText))
        return kBadFormat;
    if (bytes.size() < gdm::kHeaderBytes) return kCorrupt;
    std::copy_n(bytes.begin(), gdm::kHeaderBytes, header.begin());
    if (!textAt(gdm::kSecondMagic, gdm::kSecondMagicText)) return kBadFormat;
    if (ModuleDefect(bytes) != nullptr) return kCorrupt;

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
    // A loop may end one past its sample, as the original tracker wrote them; libmikmod's mixer
    // would play that byte past the sample.
    for (int i = 0; i < module->numsmp; ++i) {
        SAMPLE& sample = module->samples[i];
        if (sample.loopend > sample.length) sample.loopend = sample.length;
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
    if (!M.music.driverLoaded || M.music.module == nullptr || e.thread.joinable() || e.abandoned)
        return;
    {
        QuietCall quiet;
        Player_Start(M.music.module);
    }
    M.music.playing = true;
    e.stopRequested = false;
    e.threadDone = false;
    e.updates = 0;
    e.cpuNanos = 0;
    if (!host::NeedsPlaybackThread()) return;  // the host mixes on demand
    e.threadRunning = true;
    e.thread = std::thread(PlaybackLoop, std::cref(*CurrentOutput()), BlockTime());
}

void EndPlayback() {
    if (StopThread() && M.music.playing) Player_Stop();
    M.music.playing = false;
}

void EndOutput() {
    if (StopThread() && M.music.driverLoaded) MikMod_DisableOutput();
}

void DiscardMusicModule() {
    // A module a stuck playback thread may still be playing stays for the release.
    if (!StopThread() || M.music.module == nullptr) return;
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

std::int64_t NextUpdateDue(Pacing& pacing, std::int64_t now, std::int64_t blockNanos) {
    ++pacing.updates;
    const std::int64_t due = pacing.anchor + static_cast<std::int64_t>(pacing.updates) * blockNanos;
    if (now - due <= kMaxPacingLag) return due;
    // Far behind: this update counts as the first of a new run starting now.
    pacing.anchor = now;
    pacing.updates = 1;
    return now + blockNanos;
}

void SetUpdateForTests(void (*update)()) {
    E().update = update != nullptr ? update : MikMod_Update;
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
