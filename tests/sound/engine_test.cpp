// The music engine on its own: driver files, module loading, the playback thread and releases.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/gdm_format.h"
#include "platform/machine.h"
#include "platform/music_engine.h"
#include "platform/runtime.h"
#include "tests/sound/fixtures.h"

namespace {

namespace engine = platform::music;
namespace gdm = platform::gdm;

class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::ResetMachine();
        engine::ResetStats();
    }
    void TearDown() override { engine::ReleaseDriver(); }

    std::uint16_t Load(const std::string& name, std::uint16_t& port, std::uint8_t& irq,
                       std::uint8_t& dma, std::uint32_t position = 0) {
        return engine::LoadDriver(name, position, 45, 4096, port, irq, dma);
    }
    std::uint16_t LoadSilent() {
        folder.Write("SILENT.MSE", soundtest::DriverFile("output = nosound\n"));
        std::uint16_t port = 0x220;
        std::uint8_t irq = 5, dma = 1;
        return Load("SILENT.MSE", port, irq, dma);
    }
    std::uint16_t LoadModule(const std::string& bytes, engine::ModuleHeaderBytes& header,
                             std::uint32_t position = 0) {
        folder.Write("module.gdm", bytes);
        platform::dos::Handle handle = platform::dos::kNoHandle;
        EXPECT_EQ(platform::dos::OpenRead("module.gdm", handle), 0);
        std::uint16_t flags = 0;
        const std::uint16_t result = engine::LoadMusicModule(handle, position, flags, header);
        platform::dos::Close(handle);
        return result;
    }

    zuktest::TempIssueDir folder;
};

TEST_F(Engine, DriverFilesGiveTheirResultsAndResources) {
    struct Case {
        const char* name;
        std::string contents;
        std::uint16_t port;
        std::uint8_t irq, dma;
        std::uint16_t result;
        std::uint16_t portOut;
        std::uint8_t irqOut, dmaOut;
    };
    const std::string card = "port = 240h\nirq = 11\ndma = 1\n";
    const Case cases[] = {
        {"autodetect takes the file's card", soundtest::DriverFile("output = nosound\n" + card),
         0xFFFF, 255, 255, 0, 0x240, 11, 1},
        {"explicit choices come back unchanged", soundtest::DriverFile("output = nosound\n" + card),
         0x220, 7, 3, 0, 0x220, 7, 3},
        {"a UTF-8 byte order mark first, as Notepad writes",
         "\xEF\xBB\xBF" + soundtest::DriverFile("output = nosound\r\n" + card), 0xFFFF, 255, 255, 0,
         0x240, 11, 1},
        {"hex as 0x, comments, no spaces",
         soundtest::DriverFile("# card\n\n; old style\nOUTPUT=nosound\nport=0x388\nirq=7\ndma=5\n"),
         0xFFFF, 255, 255, 0, 0x388, 7, 5},
        {"unknown outputs are skipped",
         soundtest::DriverFile("output = nonesuch, alsa, pipe, stdout, nosound\n" + card), 0x220, 5,
         1, 0, 0x220, 5, 1},
        {"no output opens", soundtest::DriverFile("output = alsa, nonesuch\n" + card), 0x220, 5, 1,
         6, 0x220, 5, 1},
        {"no output at all", soundtest::DriverFile(card), 0x220, 5, 1, 6, 0x220, 5, 1},
        {"a file name libmikmod would split",
         soundtest::DriverFile("output = wav\nfile = a,b.wav\n" + card), 0x220, 5, 1, 10, 0x220, 5,
         1},
        {"a file in another folder",
         soundtest::DriverFile("output = wav\nfile = ../session.wav\n" + card), 0x220, 5, 1, 10,
         0x220, 5, 1},
        {"a file by its full path",
         soundtest::DriverFile("output = nosound\nfile = /tmp/session.wav\n" + card), 0x220, 5, 1,
         10, 0x220, 5, 1},
        {"one of the issue's own files", soundtest::DriverFile("output = wav\nfile = zuk3.dat\n"),
         0x220, 5, 1, 10, 0x220, 5, 1},
        {"a driver file", soundtest::DriverFile("output = wav\nfile = SB16.MSE\n"), 0x220, 5, 1, 10,
         0x220, 5, 1},
        {"a hidden file", soundtest::DriverFile("output = raw\nfile = .session.raw\n"), 0x220, 5, 1,
         10, 0x220, 5, 1},
        {"a port without h or 0x", soundtest::DriverFile("output = nosound\nport = 220\n"), 0xFFFF,
         5, 1, 1, 0xFFFF, 5, 1},
        {"bad port value", soundtest::DriverFile("output = nosound\nport = 22x\nirq=5\ndma=1\n"),
         0xFFFF, 255, 255, 1, 0xFFFF, 255, 255},
        {"bad irq value", soundtest::DriverFile("output = nosound\nport = 220h\nirq=99\ndma=1\n"),
         0xFFFF, 255, 255, 2, 0xFFFF, 255, 255},
        {"bad dma value", soundtest::DriverFile("output = nosound\nport = 220h\nirq=5\ndma=\n"),
         0xFFFF, 255, 255, 3, 0xFFFF, 255, 255},
        {"wrong first line", "ZUK3 MUSIC DRIVER 9\noutput = nosound\n", 0x220, 5, 1, 10, 0x220, 5,
         1},
        {"empty file", "", 0x220, 5, 1, 10, 0x220, 5, 1},
        {"a line that is no setting", soundtest::DriverFile("output nosound\n"), 0x220, 5, 1, 10,
         0x220, 5, 1},
        {"4096 bytes fit",
         soundtest::DriverFile("output = nosound\n#" + std::string(4096 - 39, '-') + "\n"), 0x220,
         5, 1, 0, 0x220, 5, 1},
        {"4097 bytes do not",
         soundtest::DriverFile("output = nosound\n#" + std::string(4097 - 39, '-') + "\n"), 0x220,
         5, 1, 9, 0x220, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("CARD.MSE", c.contents);
        std::uint16_t port = c.port;
        std::uint8_t irq = c.irq, dma = c.dma;
        EXPECT_EQ(Load("CARD.MSE", port, irq, dma), c.result);
        EXPECT_EQ(port, c.portOut);
        EXPECT_EQ(irq, c.irqOut);
        EXPECT_EQ(dma, c.dmaOut);
        EXPECT_EQ(engine::Stats().driverLoaded, c.result == 0);
        engine::ReleaseDriver();
    }
}

TEST_F(Engine, DriverFileIsFoundRegardlessOfCaseAndReadFromItsPosition) {
    folder.Write("sb16.mse", "JUNK" + soundtest::DriverFile("output = nosound\nport=220h\n"));
    std::uint16_t port = 0xFFFF;
    std::uint8_t irq = 5, dma = 1;
    EXPECT_EQ(Load("SB16.MSE", port, irq, dma, 4), 0);
    EXPECT_EQ(port, 0x220);
    EXPECT_EQ(engine::Stats().output, "nosound");
    engine::ReleaseDriver();
    EXPECT_EQ(Load("SB16.MSE", port, irq, dma, 0), 10);  // the junk is not the identification
    EXPECT_EQ(Load("NONE.MSE", port, irq, dma), 11);
}

TEST_F(Engine, ReleaseIsHarmlessWhenNothingIsLoaded) {
    engine::ReleaseDriver();
    ASSERT_EQ(LoadSilent(), 0);
    engine::ReleaseDriver();
    engine::ReleaseDriver();
    const engine::EngineStats stats = engine::Stats();
    EXPECT_EQ(stats.driverLoads, 1);
    EXPECT_EQ(stats.driverReleases, 1);
    EXPECT_EQ(stats.releaseCalls, 3);
    EXPECT_FALSE(stats.driverLoaded);
}

TEST_F(Engine, ModuleLoadFillsTheHeaderAndTakesThePansAgain) {
    ASSERT_EQ(LoadSilent(), 0);
    const std::string tune = soundtest::TuneModule();
    engine::ModuleHeaderBytes header{};
    ASSERT_EQ(LoadModule(tune, header), 0);
    EXPECT_EQ(std::string(header.begin(), header.end()), tune.substr(0, gdm::kHeaderBytes));
    const engine::EngineStats stats = engine::Stats();
    EXPECT_TRUE(stats.moduleLoaded);
    ASSERT_EQ(stats.moduleChannels, 6);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ(stats.panning[ch], header[gdm::kPanMap + ch] * 17) << ch;
    // The module may start anywhere in its file.
    engine::ModuleHeaderBytes again{};
    EXPECT_EQ(LoadModule(std::string(512, 'x') + tune, again, 512), 0);
    EXPECT_EQ(again, header);
}

TEST_F(Engine, BrokenModulesGiveModuleResults) {
    ASSERT_EQ(LoadSilent(), 0);
    const std::string tune = soundtest::TuneModule();
    const std::vector<std::uint8_t> bytes(tune.begin(), tune.end());
    std::string noGmfs = tune;
    noGmfs[gdm::kSecondMagic + 1] = 'X';
    std::string badPattern = tune;
    const std::size_t patterns = gdm::Get32(bytes, gdm::kPatternOffset);
    badPattern[patterns] = '\xFF';  // the first pattern's length word runs past the end
    badPattern[patterns + 1] = '\xFF';
    std::string missingPattern = tune;
    // The first order names pattern 10 of 0..9.
    missingPattern[gdm::Get32(bytes, gdm::kOrderOffset)] = 10;
    struct Case {
        const char* name;
        std::string bytes;
        std::uint16_t result;
    };
    const Case cases[] = {
        {"empty", "", 3},
        {"not a module", "MZ" + tune.substr(2), 3},
        {"shorter than the header", tune.substr(0, 100), 1},
        {"no second magic", noGmfs, 3},
        {"truncated samples", tune.substr(0, tune.size() - 1000), 1},
        {"truncated patterns", tune.substr(0, 2000), 1},
        {"pattern past the end", badPattern, 1},
        {"order of a missing pattern", missingPattern, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ModuleHeaderBytes header{};
        EXPECT_EQ(LoadModule(c.bytes, header), c.result);
        EXPECT_FALSE(engine::Stats().moduleLoaded);
    }
    engine::ReleaseDriver();
    engine::ModuleHeaderBytes header{};
    EXPECT_EQ(LoadModule(tune, header), 4);  // no driver: nowhere to put the samples
}

TEST_F(Engine, PlaybackThreadRunsBetweenBeginAndEndAtRealTimePace) {
    ASSERT_EQ(LoadSilent(), 0);
    engine::ModuleHeaderBytes header{};
    ASSERT_EQ(LoadModule(soundtest::TuneModule(), header), 0);
    engine::BeginOutput(6, 0);
    EXPECT_FALSE(engine::Stats().playbackThreadRunning);
    const auto start = std::chrono::steady_clock::now();
    engine::BeginPlayback();
    EXPECT_TRUE(engine::Stats().playbackThreadRunning);
    const auto deadline = start + std::chrono::seconds(20);
    while (engine::Stats().updates < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double mixed = engine::SecondsMixed();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The silent output mixes a fixed block per update; the thread never runs ahead of the clock
    // by more than the block it mixes at once.
    EXPECT_GE(engine::Stats().updates, 3u);
    EXPECT_LE(mixed, elapsed + 8192.0 / 44100 + 1e-6);

    engine::EndPlayback();
    const engine::EngineStats stopped = engine::Stats();
    EXPECT_FALSE(stopped.playbackThreadRunning);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(engine::Stats().updates, stopped.updates);
    engine::EndOutput();
    engine::DiscardMusicModule();
    EXPECT_FALSE(engine::Stats().moduleLoaded);
    engine::ReleaseDriver();
    EXPECT_EQ(engine::Stats().driverReleases, 1);
}

TEST_F(Engine, ReleaseWhilePlayingStopsTheThreadFirst) {
    ASSERT_EQ(LoadSilent(), 0);
    engine::ModuleHeaderBytes header{};
    ASSERT_EQ(LoadModule(soundtest::TuneModule(), header), 0);
    engine::BeginOutput(6, 0);
    engine::BeginPlayback();
    engine::ReleaseDriver();  // as the exit hook does when the program ends mid-tune
    const engine::EngineStats stats = engine::Stats();
    EXPECT_FALSE(stats.playbackThreadRunning);
    EXPECT_FALSE(stats.moduleLoaded);
    EXPECT_FALSE(stats.driverLoaded);
    EXPECT_EQ(stats.driverReleases, 1);
    EXPECT_FALSE(engine::HasExpandedMemory());
}

// Loads REC.MSE of the current folder, asking for the card at 220h, IRQ 5, DMA 1.
std::uint16_t LoadRecordingDriver() {
    std::uint16_t port = 0x220;
    std::uint8_t irq = 5, dma = 1;
    return engine::LoadDriver("REC.MSE", 0, 45, 4096, port, irq, dma);
}

// Lets the loaded driver play the tune until its output has mixed some music.
void PlayABit() {
    platform::dos::Handle handle = platform::dos::kNoHandle;
    ASSERT_EQ(platform::dos::OpenRead("module.gdm", handle), 0);
    std::uint16_t flags = 0;
    engine::ModuleHeaderBytes header{};
    ASSERT_EQ(engine::LoadMusicModule(handle, 0, flags, header), 0);
    platform::dos::Close(handle);
    engine::BeginOutput(6, 0);
    engine::BeginPlayback();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine::SecondsMixed() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The recording's name is checked before anything is made. A link, a FIFO, a folder, a file with
// a second name or a read-only file (which root could write) under it stays as it is: that output
// does not open, the next one is tried, and the run ends with a line saying why.
TEST_F(Engine, RecordingNeverTakesANameItMayNotReplace) {
    folder.Write("victim.txt", "keep");
    folder.Write("readonly.wav", "keep");
    const std::filesystem::path dir = folder.path();
    std::filesystem::permissions(dir / "readonly.wav", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    std::filesystem::create_symlink(dir / "victim.txt", dir / "link.wav");
    std::filesystem::create_hard_link(dir / "victim.txt", dir / "second.wav");
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.wav");
    struct Case {
        const char* name;
        const char* why;
    };
    const Case cases[] = {
        {"link.wav", "is a link"},
        {"second.wav", "has other names (hard links)"},
        {"fifo.wav", "is not a regular file"},
        {"folder.wav", "is not a regular file"},
        {"readonly.wav", "is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("REC.MSE", soundtest::DriverFile(
                                    "output = wav, nosound\nfile = " + std::string(c.name) + "\n"));
        const platform::ProgramResult run = platform::RunProgram([] {
            EXPECT_EQ(LoadRecordingDriver(), 0);
            EXPECT_EQ(engine::Stats().output, "nosound");
            engine::ReleaseDriver();
        });
        EXPECT_EQ(run.messages, std::vector<std::string>{"the music was not recorded: " +
                                                         std::string(c.name) + " " + c.why});
    }
    EXPECT_EQ(soundtest::ReadFile(folder.path() + "/victim.txt"), "keep");
    EXPECT_EQ(soundtest::ReadFile(folder.path() + "/readonly.wav"), "keep");
    EXPECT_EQ(soundtest::Listing(folder.path()),
              (std::vector<std::string>{"REC.MSE", "fifo.wav", "folder.wav", "link.wav",
                                        "readonly.wav", "second.wav", "victim.txt"}));
}

// The engine never opens the recording's name: it writes a file of its own under a hidden name
// and renames it over the name at the end, after checking the name again. So a hard link to a file
// elsewhere, planted under the name after the first check (here by the test hook, at the moment
// another process could), is never written through nor replaced: the other file keeps its bytes,
// and the recording stays under its hidden name, which the run's last line gives.
std::string gVictim;
void PlantLinkToVictim() {
    std::filesystem::remove("rec.wav");
    std::filesystem::create_hard_link(gVictim, "rec.wav");
}

TEST_F(Engine, ALinkPlantedUnderTheNameIsNeverWrittenThrough) {
    zuktest::TempIssueDir elsewhere;
    elsewhere.Write("victim.txt", "keep");
    gVictim = elsewhere.path() + "/victim.txt";
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    folder.Write("module.gdm", soundtest::TuneModule());
    folder.Write("REC.MSE", soundtest::DriverFile("output = wav\nfile = rec.wav\n"));
    const platform::ProgramResult run = platform::RunProgram([] {
        engine::SetRecordingHookForTests(PlantLinkToVictim);
        const std::uint16_t loaded = LoadRecordingDriver();
        engine::SetRecordingHookForTests(nullptr);
        ASSERT_EQ(loaded, 0);
        PlayABit();
        engine::ReleaseDriver();
    });

    EXPECT_EQ(soundtest::ReadFile(gVictim), "keep");
    EXPECT_EQ(std::filesystem::hard_link_count(gVictim), 2u);  // itself and the planted rec.wav
    const std::vector<std::string> names = soundtest::Listing(folder.path());
    ASSERT_EQ(names.size(), 4u);
    const std::string hidden = names[0];  // ".zuk3-recording-" and eight letters sort first
    EXPECT_EQ(hidden.rfind(".zuk3-recording-", 0), 0u);
    EXPECT_EQ(names, (std::vector<std::string>{hidden, "REC.MSE", "module.gdm", "rec.wav"}));
    soundtest::Wav wav;
    ASSERT_TRUE(soundtest::ReadWav(folder.path() + "/" + hidden, wav));
    EXPECT_GT(wav.samples.size(), 0u);
    EXPECT_EQ(run.messages, std::vector<std::string>{"the music recording was left in " + hidden +
                                                     ": rec.wav has other names (hard links)"});

    // The recording left there is no killed run's: the next recording in the folder keeps it.
    folder.Write("REC.MSE", soundtest::DriverFile("output = wav\nfile = other.wav\n"));
    ASSERT_EQ(LoadRecordingDriver(), 0);
    engine::ReleaseDriver();
    EXPECT_TRUE(soundtest::ReadWav(folder.path() + "/" + hidden, wav));
}

// A recording that never got a sound is removed, so an earlier recording of the name stays as
// it was; one that got sound replaces it.
TEST_F(Engine, OnlyARecordingWithSoundReplacesAnEarlierOne) {
    folder.Write("module.gdm", soundtest::TuneModule());
    folder.Write("REC.MSE", soundtest::DriverFile("output = wav\nfile = session.wav\n"));
    folder.Write("session.wav", "an older recording");
    ASSERT_EQ(LoadRecordingDriver(), 0);
    engine::ReleaseDriver();
    EXPECT_EQ(soundtest::ReadFile(folder.path() + "/session.wav"), "an older recording");
    EXPECT_EQ(soundtest::Listing(folder.path()),
              (std::vector<std::string>{"REC.MSE", "module.gdm", "session.wav"}));

    ASSERT_EQ(LoadRecordingDriver(), 0);
    PlayABit();
    engine::ReleaseDriver();
    soundtest::Wav wav;
    ASSERT_TRUE(soundtest::ReadWav(folder.path() + "/session.wav", wav));
    EXPECT_GT(wav.samples.size(), 0u);
}

// The names of the engine's hidden files in the current folder, sorted.
std::vector<std::string> HiddenRecordings() {
    std::vector<std::string> hidden;
    for (const std::string& name : soundtest::Listing("."))
        if (name.rfind(".zuk3-recording-", 0) == 0) hidden.push_back(name);
    return hidden;
}

// A run killed while it records (SIGKILL: no exit hook, no release) leaves its hidden file, with a
// header that counts nothing. The next recording in the folder, of any name, removes it, since no
// running program holds its lock. The hidden file of a program that records now (held here by the
// test) stays, and so does a recording kept aside at its end under a name of random letters.
TEST_F(Engine, TheNextRecordingRemovesWhatAKilledRunLeft) {
    folder.Write("module.gdm", soundtest::TuneModule());
    folder.Write("REC.MSE", soundtest::DriverFile("output = wav\nfile = killed.wav\n"));
    EXPECT_EXIT(
        {
            LoadRecordingDriver();
            PlayABit();
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const std::vector<std::string> killed = HiddenRecordings();
    ASSERT_EQ(killed.size(), 1u);
    const std::string bytes = soundtest::ReadFile(killed[0]);
    ASSERT_GT(bytes.size(), 44u);                          // sound went in,
    EXPECT_EQ(bytes.substr(40, 4), std::string(4, '\0'));  // but the header counts none of it

    folder.Write(".zuk3-recording-held.wav", "recording now");
    const int held = ::open(".zuk3-recording-held.wav", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    folder.Write(".zuk3-recording-kept1234", "a recording kept aside");
    folder.Write("REC.MSE", soundtest::DriverFile("output = wav\nfile = next.wav\n"));
    ASSERT_EQ(LoadRecordingDriver(), 0);
    EXPECT_EQ(HiddenRecordings(),
              (std::vector<std::string>{".zuk3-recording-held.wav", ".zuk3-recording-kept1234",
                                        ".zuk3-recording-next.wav"}));
    engine::ReleaseDriver();
    ::close(held);
}

// The hidden file swapped during the run, for a link to another file or for a folder, is not the
// recording: the engine copies the recording from its open descriptor into a new file, names that
// as the recording, and says so; the link's target and the folder are left as they are.
std::string gSwapFor;  // "link" or "folder"
void SwapHiddenFile() {
    const std::vector<std::string> hidden = HiddenRecordings();
    ASSERT_EQ(hidden.size(), 1u);
    std::filesystem::remove(hidden[0]);
    if (gSwapFor == "link") {
        std::filesystem::create_symlink(gVictim, hidden[0]);
    } else {
        std::filesystem::create_directory(hidden[0]);
    }
}

TEST_F(Engine, AHiddenFileSwappedDuringTheRunIsCopiedFromTheOpenFile) {
    zuktest::TempIssueDir elsewhere;
    elsewhere.Write("victim.txt", "keep");
    gVictim = elsewhere.path() + "/victim.txt";
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    folder.Write("module.gdm", soundtest::TuneModule());
    folder.Write("REC.MSE", soundtest::DriverFile("output = wav\nfile = rec.wav\n"));
    for (const char* swap : {"link", "folder"}) {
        SCOPED_TRACE(swap);
        gSwapFor = swap;
        const platform::ProgramResult run = platform::RunProgram([] {
            ASSERT_EQ(LoadRecordingDriver(), 0);
            PlayABit();
            SwapHiddenFile();
            engine::ReleaseDriver();
        });
        EXPECT_EQ(soundtest::ReadFile(gVictim), "keep");
        soundtest::Wav wav;
        EXPECT_TRUE(soundtest::ReadWav("rec.wav", wav));
        EXPECT_GT(wav.samples.size(), 0u);
        EXPECT_EQ(run.messages,
                  std::vector<std::string>{"the music recording's hidden file "
                                           ".zuk3-recording-rec.wav was replaced during the run: "
                                           "the recording was copied into rec.wav"});
        EXPECT_EQ(HiddenRecordings(), std::vector<std::string>{".zuk3-recording-rec.wav"});
        std::filesystem::remove_all(".zuk3-recording-rec.wav");
        std::filesystem::remove("rec.wav");
    }
}

// Two programs recording one name in one folder: the second records nothing (its one output
// does not open: "Sound device does not respond") and says whose recording is in its way, and
// the first program's recording is named whole at its end.
TEST_F(Engine, ASecondProgramRecordingTheSameNameRecordsNothing) {
    folder.Write("zuk3.dat", "intro.zuk\n1\nHello\n");
    folder.Write("zuk3.gdm", soundtest::TuneModule());
    folder.Write("module.gdm", soundtest::TuneModule());
    const std::string driver =
        soundtest::DriverFile("output = wav\nfile = rec.wav\nport = 220h\nirq = 5\ndma = 1\n");
    folder.Write("REC.MSE", driver);
    folder.Write("GUS.MSE", driver);
    ASSERT_EQ(LoadRecordingDriver(), 0);
    PlayABit();
    const std::vector<std::string> lines =
        soundtest::CommandLines(std::string(ZUKRUN) + " -C " + folder.path() +
                                " - 2>&1 <<'SCRIPT'\nkey Enter 4\nidle\nscreen\nSCRIPT\n");
    const double mixed = engine::SecondsMixed();
    engine::ReleaseDriver();
    const auto has = [&](const std::string& text) { return soundtest::AnyLineHolds(lines, text); };
    EXPECT_TRUE(has("Sound device does not respond"));
    EXPECT_TRUE(
        has("zukrun: the music was not recorded: rec.wav is being recorded by another program "
            "(into .zuk3-recording-rec.wav)"));
    EXPECT_TRUE(has("exit 0"));
    soundtest::Wav wav;
    ASSERT_TRUE(soundtest::ReadWav("rec.wav", wav));
    EXPECT_GE(wav.Seconds(), mixed);
    EXPECT_EQ(HiddenRecordings(), std::vector<std::string>{});
}

// Every module of tests/sound/modules that the check refuses gives "Module is corrupt" at once;
// the one whose effects run past its pattern would otherwise keep the module player reading for
// ever. A module over the size cap is refused before anything of it is read.
TEST_F(Engine, ModulesTheCheckRefusesAreCorruptAndNeverReachThePlayer) {
    ASSERT_EQ(LoadSilent(), 0);
    const std::string modules = std::string(ZUK_SOURCE_DIR) + "/tests/sound/modules/";
    for (const char* name :
         {"effect_chain_past_end.gdm", "note_past_pattern.gdm", "too_many_rows.gdm",
          "channel_outside_pan_map.gdm", "loop_past_sample.gdm", "sixteen_bit_sample.gdm",
          "pattern_length_under_two.gdm"}) {
        SCOPED_TRACE(name);
        engine::ModuleHeaderBytes header{};
        EXPECT_EQ(LoadModule(soundtest::ReadFile(modules + name), header), 1);
        EXPECT_FALSE(engine::Stats().moduleLoaded);
    }
    engine::ModuleHeaderBytes header{};
    EXPECT_EQ(LoadModule(soundtest::ReadFile(modules + "good.gdm"), header), 0);

    // 9 MiB, mostly a hole in the file: no disk, and no memory if it is refused in time.
    folder.Write("huge.gdm", soundtest::TuneModule());
    std::filesystem::resize_file(folder.path() + "/huge.gdm", 9u << 20);
    platform::dos::Handle handle = platform::dos::kNoHandle;
    ASSERT_EQ(platform::dos::OpenRead("huge.gdm", handle), 0);
    std::uint16_t flags = 0;
    EXPECT_EQ(engine::LoadMusicModule(handle, 0, flags, header), 4);
    platform::dos::Close(handle);
}

// The pacing of the silent and file outputs: updates one block apart; a little late, the next
// ones follow sooner until the count is kept; far behind (a stopped process), the count starts
// again from now instead of the missed updates coming back to back.
TEST(Pacing, KeepsTheCountWhenLateAndStartsAgainAfterAStall) {
    constexpr std::int64_t kBlock = 185'759'637;  // 8192 frames at 44.1 kHz
    engine::Pacing pacing{1'000, 0};
    EXPECT_EQ(engine::NextUpdateDue(pacing, 1'000, kBlock), 1'000 + kBlock);
    EXPECT_EQ(engine::NextUpdateDue(pacing, 1'000 + kBlock, kBlock), 1'000 + 2 * kBlock);
    // 100 ms late: still due on the old count, so the next update comes early.
    EXPECT_EQ(engine::NextUpdateDue(pacing, 1'000 + 2 * kBlock + 100'000'000, kBlock),
              1'000 + 3 * kBlock);
    // A 20 s stall: due one block from now, and the count goes on from there.
    const std::int64_t resumed = 1'000 + 3 * kBlock + 20'000'000'000;
    EXPECT_EQ(engine::NextUpdateDue(pacing, resumed, kBlock), resumed + kBlock);
    EXPECT_EQ(engine::NextUpdateDue(pacing, resumed + kBlock, kBlock), resumed + 2 * kBlock);
    // Just inside the allowed lag, the count is kept.
    const std::int64_t lateDue = resumed + 3 * kBlock;
    EXPECT_EQ(engine::NextUpdateDue(pacing, lateDue + engine::kMaxPacingLag, kBlock), lateDue);
}

// An output that stops taking data leaves the playback thread stuck in its update. Stopping waits
// about a second and leaves it behind, so the program ends; until it comes back, the engine says
// the device does not respond.
std::atomic<bool> gDeviceStuck{false};
std::atomic<bool> gInUpdate{false};
void StuckUpdate() {
    gInUpdate = true;
    while (gDeviceStuck) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(Engine, AStuckOutputDoesNotHoldTheEndOfTheProgram) {
    ASSERT_EQ(LoadSilent(), 0);
    engine::ModuleHeaderBytes header{};
    ASSERT_EQ(LoadModule(soundtest::TuneModule(), header), 0);
    engine::BeginOutput(6, 0);
    gDeviceStuck = true;
    engine::SetUpdateForTests(StuckUpdate);
    engine::BeginPlayback();
    while (!gInUpdate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    engine::ReleaseDriver();  // the exit hook
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 10.0);  // about a second; the bound only tells a hang apart
    EXPECT_FALSE(engine::Stats().driverLoaded);
    EXPECT_EQ(LoadSilent(), 6);  // the stuck thread still holds the sound system

    gDeviceStuck = false;  // the device comes back; so does the thread
    engine::SetUpdateForTests(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uint16_t result = 6;
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        result = LoadSilent();
    }
    EXPECT_EQ(result, 0);
    ASSERT_EQ(LoadModule(soundtest::TuneModule(), header), 0);
}

// The threads of this process.
int ThreadCount() {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

// The process's threads once those that were joined have gone: a joined thread may still be
// listed for a moment after the join returns, while a thread left running stays. Polls up to a
// second for `expected`, and returns the count then.
int ThreadCountSettledAt(int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int count = ThreadCount();
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = ThreadCount();
    }
    return count;
}

// Whether SDL's audio subsystem is started, asked of the SDL that libmikmod loaded.
bool SdlAudioStarted() {
    using WasInit = std::uint32_t (*)(std::uint32_t);
    const auto wasInit = reinterpret_cast<WasInit>(::dlsym(RTLD_DEFAULT, "SDL_WasInit"));
    return wasInit != nullptr && (wasInit(0x10) & 0x10) != 0;
}

// An environment variable set for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The sdl output leaves SDL's audio subsystem as it found it, whether the device fails to open
// (ALSA under SDL runs a device hot-plug thread from its start; a device name no machine has makes
// the open fail) or opens and is released later (SDL's silent driver).
TEST_F(Engine, SdlOutputLeavesNoSdlBehind) {
    folder.Write("SDL.MSE", soundtest::DriverFile("output = sdl\n"));
    const int threads = ThreadCount();
    {
        SCOPED_TRACE("the device fails to open");
        ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
        ScopedEnv device("AUDIODEV", "zuk-no-such-device");
        std::uint16_t port = 0x220;
        std::uint8_t irq = 5, dma = 1;
        EXPECT_EQ(Load("SDL.MSE", port, irq, dma), 6);
        EXPECT_EQ(ThreadCountSettledAt(threads), threads);
        EXPECT_FALSE(SdlAudioStarted());
    }
    {
        SCOPED_TRACE("the device opens and is released");
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        std::uint16_t port = 0x220;
        std::uint8_t irq = 5, dma = 1;
        ASSERT_EQ(Load("SDL.MSE", port, irq, dma), 0);
        EXPECT_EQ(engine::Stats().output, "sdl");
        engine::ReleaseDriver();
        EXPECT_EQ(ThreadCountSettledAt(threads), threads);
        EXPECT_FALSE(SdlAudioStarted());
    }
}

}  // namespace
