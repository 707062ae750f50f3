// The music engine on its own: driver files, module loading, the playback thread and releases.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/gdm_format.h"
#include "platform/machine.h"
#include "platform/music_engine.h"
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
         soundtest::DriverFile("output = wav\nfile = a,b.wav\n" + card), 0x220, 5, 1, 6, 0x220, 5,
         1},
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

}  // namespace
