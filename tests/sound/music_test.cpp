// The music start and stop as the magazine runs them: the status line, every failure message,
// the exit hook's release of the driver, and a whole run recorded by the WAV writer.
#include "sound/music.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "control/main_sequence.h"
#include "frontends/headless/headless.h"
#include "platform/gdm_format.h"
#include "platform/keyboard.h"
#include "platform/music_engine.h"
#include "platform/runtime.h"
#include "sound/dialogs.h"
#include "tests/sound/fixtures.h"
#include "tests/support/program_test.h"
#include "tests/support/steps.h"

namespace {

namespace keys = platform::keys;
namespace engine = platform::music;
namespace gdm = platform::gdm;
using headless::Call;
using headless::Idle;
using headless::Key;
using headless::Sleep;
using zuktest::Join;
using zuktest::Press;
using zuktest::Steps;

// Enter in all four dialogs: Gravis Ultrasound (GUS.MSE) with IRQ, DMA and port autodetected.
const Steps kAutodetect = Press(keys::Enter, 4);
// After the dialogs: past the title picture to the main menu, and Esc to the closing screen.
const Steps kReadAndLeave = {Idle(), Key(keys::Enter), Idle(), Key(keys::Esc), Idle()};

class Music : public zuktest::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        engine::ResetStats();
    }
    headless::Result RunMagazine(const Steps& steps) {
        return headless::Run(control::ZukMain, steps);
    }
    soundtest::IssueFolder folder;
};

TEST(MusicHelpers, HexWordShowsTheLowTwelveBits) {
    EXPECT_EQ(sound::HexWord(0x220), "220h");
    EXPECT_EQ(sound::HexWord(0xFFFF), "FFFh");
    EXPECT_EQ(sound::HexWord(0x1234), "234h");
    EXPECT_EQ(sound::HexWord(0x0000), "000h");
}

TEST(MusicHelpers, ChannelCountSkipsUnusedEntries) {
    platform::music::ModuleHeaderBytes header{};
    const auto table = header.begin() + gdm::kPanMap;
    std::fill(table, table + gdm::kChannelSlots, gdm::kUnusedChannel);
    EXPECT_EQ(sound::CountChannels(header), 0);
    table[0] = 0;
    table[2] = 15;
    table[gdm::kChannelSlots - 1] = 8;
    header[gdm::kMasterVolume] = 0;  // the master volume after the table is not a channel
    EXPECT_EQ(sound::CountChannels(header), 3);
}

TEST(MusicHelpers, ResultsWithoutAMessageLetTheStartGoOn) {
    EXPECT_TRUE(sound::DriverLoadMessage(0).empty());
    EXPECT_TRUE(sound::DriverLoadMessage(5).empty());
    EXPECT_TRUE(sound::DriverLoadMessage(13).empty());
    EXPECT_TRUE(sound::ModuleLoadMessage(7).empty());
    EXPECT_EQ(sound::DriverLoadMessage(12), "MVSOUND.SYS not loaded");
    EXPECT_EQ(sound::ModuleLoadMessage(6), "AdLib instruments not supported");
}

struct FailureCase {
    const char* name;
    const char* file;  // replaced (or removed when `contents` is null)
    const char* contents;
    const char* message;
    int driverLoads;  // the driver is released exactly as often as it was loaded
};

TEST_F(Music, EveryStartFailureEndsWithItsMessage) {
    const std::string truncated = soundtest::TuneModule().substr(0, 3000);
    std::string badMagic = soundtest::TuneModule();
    badMagic[3] = 'X';
    const std::string tooLarge = soundtest::DriverFile(
        "output = nosound\nport = 220h\nirq = 5\ndma = 1\n" + std::string(4200, '#') + "\n");
    const FailureCase cases[] = {
        {"driver file missing", "GUS.MSE", nullptr, "MSE disk read failure", 0},
        {"wrong first line", "GUS.MSE", "ZUK3 MUSIC DRIVER 2\noutput = nosound\n",
         "MSE has invalid identification string", 0},
        {"no output opens", "GUS.MSE",
         "ZUK3 MUSIC DRIVER 1\noutput = alsa, pipe, stdout, nonesuch\nport=220h\nirq=5\ndma=1\n",
         "Sound device does not respond", 0},
        {"driver file too large", "GUS.MSE", tooLarge.c_str(), "Insufficient memory for MSE file",
         0},
        {"no port to report", "GUS.MSE", "ZUK3 MUSIC DRIVER 1\noutput = nosound\nirq=5\ndma=1\n",
         "Base I/O address autodetection failure", 0},
        {"no irq to report", "GUS.MSE", "ZUK3 MUSIC DRIVER 1\noutput = nosound\nport=220h\ndma=1\n",
         "IRQ level autodetection failure", 0},
        {"no dma to report", "GUS.MSE", "ZUK3 MUSIC DRIVER 1\noutput = nosound\nport=220h\nirq=5\n",
         "DMA channel autodetection failure", 0},
        {"module missing", "zuk3.gdm", nullptr, "You deleted ZUK3.GDM dumbass!", 1},
        {"module truncated", "zuk3.gdm", truncated.c_str(), "Module is corrupt", 1},
        {"module with a wrong magic", "zuk3.gdm", badMagic.c_str(), "Bad file format ID string", 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        soundtest::IssueFolder issue;
        if (c.contents == nullptr) {
            issue.Remove(c.file);
        } else {
            issue.Write(c.file, c.contents);
        }
        engine::ResetStats();
        const headless::Result result = RunMagazine(Join({kAutodetect, {Idle()}}));
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.code, 0);
        // A line end after the port dialog's highlight, the message, a line end.
        const std::string message = c.message;
        EXPECT_EQ(headless::TextAt(1, 22, static_cast<int>(message.size())), message);
        EXPECT_EQ(headless::AttrAt(1, 22), 0x0F);
        EXPECT_EQ(headless::CursorText().substr(0, 12), "cursor 1 23 ");
        const engine::EngineStats stats = engine::Stats();
        EXPECT_EQ(stats.driverLoads, c.driverLoads);
        EXPECT_EQ(stats.driverReleases, c.driverLoads);
        EXPECT_FALSE(stats.driverLoaded);
        EXPECT_FALSE(stats.playbackThreadRunning);
        EXPECT_EQ(platform::ExitHook(), nullptr);
    }
}

TEST_F(Music, StatusLineShowsTheResourcesInUse) {
    struct Case {
        const char* name;
        Steps keys;
        const char* status;
    };
    const Case cases[] = {
        {"autodetect gives the driver file's card", kAutodetect, "Port: 220h  IRQ: 5  DMA: 1"},
        {"explicit choices pass unchanged",
         Press({keys::Enter, keys::Up, keys::Up, keys::Up, keys::Enter, keys::Up, keys::Up,
                keys::Enter, keys::Up, keys::Enter}),
         "Port: 260h  IRQ: 7  DMA: 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetStats();
        bool seen = false;
        const headless::Result result = RunMagazine(
            Join({c.keys,
                  {Sleep(1), Call([&] {
                       seen = true;
                       const std::string status = c.status;
                       EXPECT_EQ(headless::TextAt(6, 23, static_cast<int>(status.size()) + 1),
                                 status + " ");
                       EXPECT_EQ(headless::AttrAt(6, 23), 0x07);
                       EXPECT_TRUE(engine::Stats().playbackThreadRunning);
                       EXPECT_EQ(platform::ExitHook(), &engine::ReleaseDriver);
                   })},
                  kReadAndLeave}));
        EXPECT_TRUE(seen);
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.code, 0);
    }
}

TEST_F(Music, NoSoundStartsNothing) {
    const headless::Result result = RunMagazine(Join(
        {zuktest::ChooseNoSound(),
         {Sleep(1), Call([] { EXPECT_EQ(headless::TextAt(1, 23, 80), std::string(80, ' ')); })},
         kReadAndLeave}));
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(engine::Stats().driverLoads, 0);
    EXPECT_EQ(engine::Stats().releaseCalls, 0);
}

TEST_F(Music, EveryEndAfterTheDriverLoadReleasesItOnce) {
    struct Case {
        const char* name;
        Steps after;  // steps after the dialogs
        int code;
        int releaseCalls;  // StopMusic's release, then the exit hook's
    };
    const Case cases[] = {
        {"normal end", kReadAndLeave, 0, 2},
        {"ctrl-break in the title",
         {Idle(), headless::CtrlBreak(), Idle()},
         platform::kCtrlBreakExitCode,
         1},
        {"hang-up in the main menu",
         {Idle(), Key(keys::Enter), Idle()},
         platform::SignalExitCode(SIGHUP),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetStats();
        const headless::Result result = RunMagazine(Join({kAutodetect, c.after}));
        EXPECT_EQ(result.code, c.code);
        const engine::EngineStats stats = engine::Stats();
        EXPECT_EQ(stats.driverLoads, 1);
        EXPECT_EQ(stats.driverReleases, 1);
        EXPECT_EQ(stats.releaseCalls, c.releaseCalls);
        EXPECT_FALSE(stats.driverLoaded);
        EXPECT_FALSE(stats.moduleLoaded);
        EXPECT_FALSE(stats.playbackThreadRunning);
    }
}

TEST_F(Music, WholeRunThroughTheWavWriterRecordsTheTune) {
    folder.Write("GUS.MSE", soundtest::DriverFile("output = wav\nfile = run.wav\nport = 220h\n"
                                                  "irq = 5\ndma = 1\n"));
    bool statusSeen = false;
    const headless::Result result = RunMagazine(Join(
        {kAutodetect,
         {Sleep(1), Call([&] {
              statusSeen = headless::TextAt(6, 23, 26) == "Port: 220h  IRQ: 5  DMA: 1";
              EXPECT_EQ(engine::Stats().output, "wav");
              // The music plays in real time beside the program; wait for a
              // second and a bit of it.
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (engine::SecondsMixed() < 1.3 && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
          })},
         kReadAndLeave}));
    EXPECT_TRUE(statusSeen);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(engine::Stats().driverReleases, 1);

    soundtest::Wav wav;
    ASSERT_TRUE(soundtest::ReadWav(folder.path() + "/run.wav", wav));
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_GE(wav.Seconds(), 1.0);
    EXPECT_GT(wav.Rms(0.0, 0.25), 0.01);  // the chords start on the first row
    EXPECT_GT(wav.Rms(0.0, 1.0), 0.01);
}

// A recording that meets a full disk (here: a file-size limit, which fails writes the same way)
// keeps a header true to the bytes in the file, and the run ends with a message for the user.
TEST_F(Music, RecordingCutShortByAFullDiskIsTrueToItsBytesAndSaysSo) {
    folder.Write("GUS.MSE", soundtest::DriverFile("output = wav\nfile = run.wav\nport = 220h\n"
                                                  "irq = 5\ndma = 1\n"));
    // About half a second of music, and half a frame: the last frame the file holds is cut, so
    // the header must count whole frames only.
    constexpr rlim_t kRoom = 100'002;
    static_assert((kRoom - 44) % 4 != 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = kRoom;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const headless::Result result = RunMagazine(Join(
        {kAutodetect,
         {Sleep(1), Call([] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (engine::SecondsMixed() < 1.3 && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
          })},
         kReadAndLeave}));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result.code, 0);

    const std::string bytes = soundtest::ReadFile(folder.path() + "/run.wav");
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_LE(bytes.size(), kRoom);
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(le32(4), bytes.size() - 8);    // RIFF length
    EXPECT_EQ(le32(40), bytes.size() - 44);  // data length: whole frames
    EXPECT_EQ(le32(40) % 4, 0u);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_NE(result.messages[0].find("the music recording in run.wav stopped after 0."),
              std::string::npos)
        << result.messages[0];
    EXPECT_NE(result.messages[0].find("File too large"), std::string::npos) << result.messages[0];
}

// A start that fails after the driver loaded (here at the module check) leaves no recording: an
// earlier recording of the name stays as it was, and no file of the engine's is left behind.
TEST_F(Music, AStartThatFailsAfterTheDriverLoadedLeavesNoRecording) {
    folder.Write("GUS.MSE", soundtest::DriverFile("output = wav\nfile = rec.wav\nport = 220h\n"
                                                  "irq = 5\ndma = 1\n"));
    folder.Write("zuk3.gdm", soundtest::TuneModule().substr(0, 3000));
    folder.Write("rec.wav", "an older recording");
    const std::vector<std::string> before = soundtest::Listing(folder.path());
    const headless::Result result = RunMagazine(Join({kAutodetect, {Idle()}}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(headless::TextAt(1, 22, 17), "Module is corrupt");
    EXPECT_EQ(engine::Stats().driverReleases, 1);
    EXPECT_EQ(soundtest::ReadFile(folder.path() + "/rec.wav"), "an older recording");
    EXPECT_EQ(soundtest::Listing(folder.path()), before);
}

// Where the issue folder cannot be written (here a read-only mount of it in a mount namespace of
// the test's own, which holds for root too), a driver file's recording is an output that does not
// open: the start ends with its message, the run says why on stderr, and nothing is written, in
// the folder or anywhere else the program could reach (where it started, HOME, TMPDIR).
TEST(MusicEndToEnd, ARecordingInAReadOnlyIssueFolderIsRefusedAndNothingIsWritten) {
    soundtest::IssueFolder issue;
    issue.Write("GUS.MSE", soundtest::DriverFile("output = wav\nfile = x.wav\nport = 220h\n"
                                                 "irq = 5\ndma = 1\n"));
    const std::vector<std::string> before = soundtest::Listing(issue.path());
    zuktest::TempIssueDir elsewhere;
    // $0 the issue folder, $1 the empty folder, $2 zukrun; the script comes on standard input.
    const std::string command = std::string(::geteuid() == 0 ? "unshare -m" : "unshare -rm") +
                                " sh -c 'mount --make-rprivate / && mount --bind \"$0\" \"$0\" && "
                                "mount -o remount,bind,ro \"$0\" && echo @mounted && cd \"$1\" && "
                                "HOME=\"$1\" TMPDIR=\"$1\" exec \"$2\" -C \"$0\" -' " +
                                issue.path() + " " + elsewhere.path() + " " + ZUKRUN +
                                " 2>&1 <<'SCRIPT'\nkey Enter 4\nidle\nscreen\nSCRIPT\n";
    const std::vector<std::string> lines = soundtest::CommandLines(command);
    const auto has = [&](const std::string& text) { return soundtest::AnyLineHolds(lines, text); };
    if (!has("@mounted")) GTEST_SKIP() << "no read-only mount in a private mount namespace here";
    EXPECT_TRUE(has("Sound device does not respond"));
    EXPECT_TRUE(
        has("zukrun: the music was not recorded: x.wav cannot be created here: Read-only "
            "file system"));
    EXPECT_TRUE(has("exit 0"));
    EXPECT_EQ(soundtest::Listing(issue.path()), before);
    EXPECT_TRUE(soundtest::Listing(elsewhere.path()).empty());
}

}  // namespace
