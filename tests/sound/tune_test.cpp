// The module writer and the issue's tune: the source reader's errors, the write/read round trip,
// libmikmod's row-by-row playback against the writer's own timeline, and renders by the two
// other players, which also show the master's level.
#include "tools/zuktune/tune.h"

#include <gtest/gtest.h>
#include <mikmod.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdm_format.h"
#include "tests/sound/fixtures.h"

namespace {

namespace gdm = platform::gdm;

std::string TuneSource() {
    return soundtest::ReadFile(std::string(ZUK_SOURCE_DIR) + "/sound/tune/zuk3.tune");
}

zuktune::Song ParsedTune() {
    zuktune::Song song;
    std::string error;
    EXPECT_TRUE(zuktune::ParseTune(TuneSource(), song, error)) << error;
    return song;
}

std::vector<zuktune::Sample> Samples(const zuktune::Song& song) {
    std::vector<zuktune::Sample> samples;
    for (const zuktune::Instrument& ins : song.instruments)
        samples.push_back(zuktune::Synthesize(ins));
    return samples;
}

const char* kSmallHead = R"(title "t"
channel A pan 0
channel B pan 15
instrument 1 "tone"
  tone square
  period 32
  cycles 8
end
)";

TEST(TuneSource, ErrorsNameTheLine) {
    struct Case {
        const char* name;
        // Only a substring of the reader's message is expected, found with find, so wording around
        // it may change without breaking a case.
        std::string body;
        std::string error;
    };
    const std::string head = kSmallHead;  // 8 lines
    const Case cases[] = {
        {"note name", "pattern p\n00 | H-4 01 .. ... |\nend\norder p\n",
         "10: \"H-4\" is not a note"},
        {"semitone nibble", "pattern p\n00 | C-8 01 .. ... |\nend\norder p\n", "10: \"C-8\""},
        {"unsafe effect", "pattern p\n00 | C-4 01 .. 411 |\nend\norder p\n",
         "10: effect 411 is not one that every player plays alike"},
        {"fine slide", "pattern p\n00 | C-4 01 .. EA1 |\nend\norder p\n", "10: effect EA1"},
        {"break to a row", "pattern p\n00 | C-4 01 .. D10 |\nend\norder p\n", "10: effect D10"},
        {"two volumes", "pattern p\n00 | C-4 01 20 C10 |\nend\norder p\n",
         "10: effect C10: the volume column already sets the volume"},
        {"instrument without note", "pattern p\n00 | ... 01 .. ... |\nend\norder p\n",
         "10: a note needs an instrument"},
        {"missing instrument", "pattern p\n00 | C-4 02 .. ... |\nend\norder p\n",
         "10: instrument must be 1 to 1"},
        {"volume too loud", "pattern p\n00 | C-4 01 65 ... |\nend\norder p\n",
         "10: volume must be 0 to 64"},
        {"too many cells", "pattern p\n00 | ... .. .. ... | | C-4 01 .. ... \nend\norder p\n",
         "10: more cells than channels"},
        {"rows out of order",
         "pattern p\n05 | C-4 01 .. ... |\n04 | C-4 01 .. ... |\nend\norder p\n",
         "11: rows must be listed in increasing order"},
        {"row 64", "pattern p\n64 | C-4 01 .. ... |\nend\norder p\n", "10: row must be 0 to 63"},
        {"unknown pattern", "pattern p\nend\norder p q\n", "11: no pattern named q"},
        {"jump past the orders", "pattern p\n00 | ... .. .. B01 |\nend\norder p\n",
         "pattern p jumps past the order list"},
        {"missing end", "pattern p\n00 | C-4 01 .. ... |\n", "missing \"end\""},
        {"unknown keyword", "tempo 5\n", "9: unknown keyword \"tempo\""},
    };
    // Each case must make ParseTune return false and leave the expected text somewhere in error.
    // SCOPED_TRACE tags any failure with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zuktune::Song song;
        std::string error;
        EXPECT_FALSE(zuktune::ParseTune(head + c.body, song, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    zuktune::Song song;
    std::string error;
    // '#' after a note letter is part of the note, while "# ..." after the pattern name is a
    // comment. The second cell ends the line without a closing bar, and that is still accepted.
    EXPECT_TRUE(zuktune::ParseTune(head + "pattern p # sharp notes are no comments\n"
                                          "00 | C#4 01 .. 037 | G#1 01 64 A04\n"
                                          "end\norder p p\n",
                                   song, error))
        << error;
    // The high nibble holds the octave and the low nibble the semitone, counted with C as 1. So
    // C#4 gives 0x42 and G#1 gives 0x19.
    EXPECT_EQ(song.patterns[0].rows[0][0].note, 0x42);
    // The effect column "037" reads as kArpeggio.
    EXPECT_EQ(song.patterns[0].rows[0][0].effect, zuktune::kArpeggio);
    EXPECT_EQ(song.patterns[0].rows[0][1].note, 0x19);
    EXPECT_EQ(song.patterns[0].rows[0][1].volume, 64);
    // Each name in the order line becomes an index into patterns, so "p p" is {0, 0}.
    EXPECT_EQ(song.orders, (std::vector<int>{0, 0}));
}

// Without a head, the loop spans the whole sample: period times cycles, here 64 * 32 = 2048
// samples.
TEST(TuneSource, LoopedTonesAreOnePeriodOfAnEndlessWave) {
    zuktune::Instrument ins;
    ins.tone = "saw";
    ins.period = 64;
    ins.cycles = 32;
    ins.chorus = 1;
    ins.sub = 0.5;
    ins.lowpass = 0.3;
    const zuktune::Sample once = zuktune::Synthesize(ins);
    ASSERT_TRUE(once.loop);
    EXPECT_EQ(once.loopBegin, 0u);
    EXPECT_EQ(once.loopEnd, 64u * 32);
    // 64 samples per cycle at middle C (about 261.63 Hz) gives 64 * 261.63 ≈ 16744 samples per
    // second.
    EXPECT_EQ(once.c4Rate, 16744);  // 64 samples per cycle of middle C
    // Twice the cycles with the same detune is the same wave twice over: the seam is seamless.
    ins.cycles = 64;
    ins.chorus = 2;
    const zuktune::Sample twice = zuktune::Synthesize(ins);
    // The comparison is byte for byte, so any drift of phase or detune across the doubled length
    // fails it.
    std::vector<std::uint8_t> doubled = once.data;
    doubled.insert(doubled.end(), once.data.begin(), once.data.end());
    EXPECT_EQ(twice.data, doubled);

    // A pulse narrower than half its cycle still swings around the middle: no offset in the loop.
    zuktune::Instrument narrow;
    narrow.tone = "pulse";
    narrow.duty = 0.3;
    narrow.period = 64;
    narrow.cycles = 16;
    narrow.lowpass = 0.5;
    const zuktune::Sample pulse = zuktune::Synthesize(narrow);
    double sum = 0;
    for (const std::uint8_t v : pulse.data) sum += v;
    // Unsigned 8-bit samples centre on 128. A mean within 0.5 of it means the narrow pulse carries
    // no DC offset.
    EXPECT_NEAR(sum / static_cast<double>(pulse.data.size()), 128.0, 0.5);

    // A head decays to the sustain level and the loop starts after it.
    ins.head = 8;
    ins.decay = 0.02;
    ins.sustain = 0.5;
    const zuktune::Sample headed = zuktune::Synthesize(ins);
    // The head of 8 cycles at a period of 64 puts the loop start at 512.
    EXPECT_EQ(headed.loopBegin, 64u * 8);
    EXPECT_EQ(headed.loopEnd, headed.data.size());
}

// The brief: 4 to 8 channels, a tune that loops, and a length of one to three minutes by the
// writer's own timeline.
TEST(Tune, IsWithinItsBrief) {
    const zuktune::Song song = ParsedTune();
    EXPECT_GE(song.pans.size(), 4u);
    EXPECT_LE(song.pans.size(), 8u);
    const zuktune::Timeline timeline = zuktune::PlayOrder(song);
    EXPECT_TRUE(timeline.loops);
    EXPECT_GE(timeline.length, 60.0);
    EXPECT_LE(timeline.length, 180.0);
}

TEST(Tune, BuiltModuleRoundTripsThroughTheReader) {
    const zuktune::Song song = ParsedTune();
    const std::vector<zuktune::Sample> samples = Samples(song);
    // written is compared with the module the build produced from the same source. Editing the
    // source or the writer without rebuilding fails here first.
    const std::vector<std::uint8_t> written = zuktune::WriteGdm(song, samples);
    const std::string built = soundtest::TuneModule();
    ASSERT_EQ(std::string(written.begin(), written.end()), built)
        << "the build's zuk3.gdm is not what the source gives";

    // Header fields the three players check.
    EXPECT_EQ(built.substr(gdm::kMagic, 4), "GDM\xFE");
    EXPECT_EQ(built.substr(gdm::kDosEof, 7), "\r\n\x1AGMFS");
    EXPECT_EQ(built[gdm::kFormatMajor], 1);
    EXPECT_EQ(built[gdm::kFormatMinor], 0);
    EXPECT_EQ(built[gdm::kOriginalFormat], 3);
    EXPECT_GE(built.size(), gdm::kMinFileBytes);

    zuktune::Song back;
    std::vector<zuktune::Sample> backSamples;
    std::string error;
    // The reader must give back every field compared below. Pattern rows are compared pattern by
    // pattern, naming the pattern on failure.
    ASSERT_TRUE(zuktune::ReadGdm(written, back, backSamples, error)) << error;
    EXPECT_EQ(back.title, song.title);
    EXPECT_EQ(back.musician, song.musician);
    EXPECT_EQ(back.speed, song.speed);
    EXPECT_EQ(back.bpm, song.bpm);
    EXPECT_EQ(back.pans, song.pans);
    EXPECT_EQ(back.orders, song.orders);
    ASSERT_EQ(back.patterns.size(), song.patterns.size());
    for (std::size_t p = 0; p < song.patterns.size(); ++p)
        EXPECT_EQ(back.patterns[p].rows, song.patterns[p].rows) << song.patterns[p].name;
    EXPECT_EQ(backSamples, samples);
}

// libmikmod, silent output: plays the module once (no loop) and reports where it is after each
// update; that must follow the writer's own timeline row by row.
TEST(Tune, LibmikmodPlaysItRowByRowAsWritten) {
    const zuktune::Song song = ParsedTune();
    const zuktune::Timeline timeline = zuktune::PlayOrder(song);
    const std::string module = soundtest::TuneModule();

    // The order of these steps matters: drivers and the GDM loader are registered, and the output
    // is chosen and configured, before MikMod_Init opens it.
    MikMod_InitThreads();
    MikMod_RegisterAllDrivers();
    MikMod_RegisterLoader(&load_gdm);
    md_device = static_cast<UWORD>(MikMod_DriverFromAlias("nosound"));
    md_mixfreq = 44100;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX;
    ASSERT_EQ(MikMod_Init(""), 0);
    // 64 is the most channels libmikmod may use for this module.
    MODULE* mod = Player_LoadMem(module.data(), static_cast<int>(module.size()), 64, 0);
    ASSERT_NE(mod, nullptr);
    // The loaded module's channel, order, pattern and sample counts and its initial speed and
    // tempo must match what was written.
    EXPECT_EQ(mod->numchn, song.pans.size());
    EXPECT_EQ(mod->numpos, song.orders.size());
    EXPECT_EQ(mod->numpat, song.patterns.size());
    EXPECT_EQ(mod->numsmp, song.instruments.size());
    EXPECT_EQ(mod->initspeed, song.speed);
    EXPECT_EQ(mod->inittempo, song.bpm);
    mod->loop = 0;  // stop at the jump back, as the other players do
    mod->wrap = 0;
    Player_Start(mod);

    // 8192 / 44100 ≈ 0.186 s of song time per update.
    const double block = 8192.0 / 44100;  // what the silent output mixes per update
    // Finds by linear search the first timeline row with this order and row, or -1 when there is
    // none.
    const auto indexOf = [&](int order, int row) {
        for (std::size_t i = 0; i < timeline.rows.size(); ++i)
            if (timeline.rows[i].order == order && timeline.rows[i].row == row)
                return static_cast<long>(i);
        return -1L;
    };
    int updates = 0;
    int checked = 0;
    // The cap of 5000 updates, about 929 s, ends the loop if playback never stops.
    while (Player_Active() && updates < 5000) {
        MikMod_Update();
        ++updates;
        // The update that ends playback is not compared, since its position is past the tune.
        if (!Player_Active()) break;
        const double t = updates * block;
        // expected is the last timeline row starting at or before t. For example, after 3 updates,
        // t ≈ 0.557 s.
        long expected = 0;
        while (expected + 1 < static_cast<long>(timeline.rows.size()) &&
               timeline.rows[expected + 1].start <= t)
            ++expected;
        const long actual = indexOf(mod->sngpos, mod->patpos);
        ASSERT_GE(actual, 0) << "libmikmod at an order/row the timeline never plays";
        // An update can end anywhere inside a row, so being one row ahead or behind is allowed.
        EXPECT_LE(std::labs(actual - expected), 1) << "after " << t << " s";
        ++checked;
    }
    // The whole playback, measured in updates, must match the timeline's length within one update
    // plus 10 ms.
    EXPECT_NEAR(updates * block, timeline.length, block + 0.01);
    // At 0.186 s per update, more than 500 checked updates is more than about 93 s of playback
    // followed row by row.
    EXPECT_GT(checked, 500);
    // Teardown runs in reverse: the player stops, the module is freed, then the library exits.
    Player_Stop();
    Player_Free(mod);
    MikMod_Exit();
}

// Renders the tune with a command line player, stopped by `timeout` after kPlayerSeconds (about
// twenty times what a render takes) should it hang or play on for ever. The players exit 0 even
// when they fail, so the output file is what tells.
constexpr int kPlayerSeconds = 60;
::testing::AssertionResult Render(const std::string& command) {
    // timeout sends TERM after kPlayerSeconds and KILL 5 s later if the player is still running.
    // The player's output is discarded.
    const std::string limited =
        "timeout -k 5 " + std::to_string(kPlayerSeconds) + " " + command + " >/dev/null 2>&1";
    const int status = std::system(limited.c_str());
    if (status == 0) return ::testing::AssertionSuccess();
    // A status that is not a normal exit, such as a signal, is reported as code -1.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 124 || code == 137)  // timeout's codes for a command it stopped or killed
        return ::testing::AssertionFailure()
               << "did not finish within " << kPlayerSeconds << " s: " << command;
    return ::testing::AssertionFailure() << "failed with status " << status << ": " << command;
}

// One RMS value per whole second of audio; a trailing part second is left out. For example, 95.4 s
// gives 95 values.
std::vector<double> Loudness(const soundtest::Wav& wav) {
    std::vector<double> envelope;
    for (double t = 0; t + 1 <= wav.Seconds(); t += 1) envelope.push_back(wav.Rms(t, t + 1));
    return envelope;
}

// Pearson correlation of the two envelopes over the length of the shorter one.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(Tune, OpenmptAndXmpRenderItAlike) {
    // The player paths are empty strings when the build found no such program.
    if (std::string(ZUK_OPENMPT123).empty() || std::string(ZUK_XMP).empty())
        GTEST_SKIP() << "openmpt123 or xmp is not installed";
    const zuktune::Timeline timeline = zuktune::PlayOrder(ParsedTune());
    // The temporary folder is also the working directory. openmpt123 writes its render beside the
    // input as tune.gdm.wav, while xmp is given its output path.
    zuktest::TempIssueDir dir;
    dir.Write("tune.gdm", soundtest::TuneModule());
    const std::string folder = dir.path();
    ASSERT_TRUE(Render(std::string(ZUK_OPENMPT123) +
                       " --render --force --output-type wav "
                       "--samplerate 44100 '" +
                       folder + "/tune.gdm'"));
    ASSERT_TRUE(
        Render(std::string(ZUK_XMP) + " -o '" + folder + "/xmp.wav' '" + folder + "/tune.gdm'"));
    soundtest::Wav openmpt, xmp;
    ASSERT_TRUE(soundtest::ReadWav(folder + "/tune.gdm.wav", openmpt)) << "openmpt123 wrote none";
    ASSERT_TRUE(soundtest::ReadWav(folder + "/xmp.wav", xmp)) << "xmp wrote none";

    // Both renders must last as long as each other and as the timeline, within 2%.
    EXPECT_NEAR(openmpt.Seconds(), xmp.Seconds(), 0.02 * xmp.Seconds());
    EXPECT_NEAR(openmpt.Seconds(), timeline.length, 0.02 * timeline.length);
    EXPECT_NEAR(xmp.Seconds(), timeline.length, 0.02 * timeline.length);
    for (const soundtest::Wav* wav : {&openmpt, &xmp}) {
        EXPECT_GT(wav->Rms(0, 1), 0.01);  // sound from the first second on
        // Every full 10-second window must carry sound; a trailing partial window is not checked.
        for (double t = 0; t + 10 <= wav->Seconds(); t += 10)
            EXPECT_GT(wav->Rms(t, t + 10), 0.02) << "silence at " << t << " s";
    }
    // The per-second loudness of the two renders must rise and fall together.
    EXPECT_GT(Correlation(Loudness(openmpt), Loudness(xmp)), 0.9);

    // The master: loud enough beside the modules of its day, never clipping, no offset, and the
    // choruses above the verses. OpenMPT plays every module about 2.5 dB below the other two.
    const zuktune::Song song = ParsedTune();
    // Averages the power of the timeline rows whose pattern name starts with patterns, each row
    // weighted by its duration. The result is in dB, hence 10 * log10 of an energy rather than 20
    // * log10 of an amplitude.
    const auto level = [&](const soundtest::Wav& wav, std::string_view patterns) {
        double energy = 0, seconds = 0;
        for (std::size_t i = 0; i < timeline.rows.size(); ++i) {
            const zuktune::RowTime& row = timeline.rows[i];
            // A row's order picks the pattern through song.orders.
            const std::string& name = song.patterns[song.orders[row.order]].name;
            if (!name.starts_with(patterns)) continue;
            const double end =
                i + 1 < timeline.rows.size() ? timeline.rows[i + 1].start : timeline.length;
            const double rms = wav.Rms(row.start, end);
            energy += rms * rms * (end - row.start);
            seconds += end - row.start;
        }
        return 10 * std::log10(energy / seconds);
    };
    struct Player {
        const char* name;
        const soundtest::Wav& wav;
        double leastDb;  // RMS of the whole tune, dBFS
    };
    for (const Player& p : {Player{"openmpt123", openmpt, -15.5}, Player{"xmp", xmp, -13.0}}) {
        SCOPED_TRACE(p.name);
        double peak = 0, sum = 0;
        for (const float v : p.wav.samples) {
            peak = std::max(peak, std::abs(static_cast<double>(v)));
            sum += v;
        }
        // The whole-tune RMS in dBFS must exceed the player's floor. The two floors differ by the
        // 2.5 dB gap between the players.
        EXPECT_GT(20 * std::log10(p.wav.Rms(0, p.wav.Seconds())), p.leastDb);
        // -0.5 dBFS is an amplitude of about 0.944, so no sample may reach full scale.
        EXPECT_LT(20 * std::log10(peak), -0.5);
        // The mean sample is the DC offset; it must stay below 0.01 of full scale.
        EXPECT_LT(std::abs(sum / static_cast<double>(p.wav.samples.size())), 0.01);
        // Averaged over their rows, the choruses must be more than 1 dB louder than the verses.
        EXPECT_GT(level(p.wav, "chorus") - level(p.wav, "verse"), 1.0);
    }
}

}  // namespace
