// The tune source reader. The source is line based:
//
//   title "Song title"            musician "Name"          (at most 32 characters each)
//   speed 6                       bpm 125                  (initial ticks per row and tempo)
//   channel NAME pan P            one line per channel, in order; P is 0 (left) .. 15 (right)
//   instrument N "name" ... end   synthesis settings, one "key value..." per line; numbered 1..
//   pattern NAME ... end          rows "RR | cell | cell ..." (rows not listed are empty)
//   order NAME NAME ...           the patterns in playing order (the line may repeat)
//
// A cell is four fields: note (C-4, C#4, ...), instrument (01..), volume (00..64) and effect
// (a letter or digit and two hex digits), each "..." or ".." when empty; an empty cell may also
// be left blank. Only effects that every loader plays alike are accepted. A "#" at the start of a
// word starts a comment.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "tools/zuktune/tune.h"

namespace zuktune {
namespace {

// Carries a 1-based source line and a message from any check to the catch in ParseTune, which
// turns it into the error text. A line of 0 means the error belongs to no single line.
struct Failure {
    int line;
    std::string message;
};

// Every check in the reader reports through this throw, so parsing stops at the first error.
// [[noreturn]] lets helpers such as Note end in Fail without a return statement.
[[noreturn]] void Fail(int line, std::string message) {
    throw Failure{line, std::move(message)};
}

// The line without its comment: a # that starts a word (outside quotes) begins the comment, so
// sharp notes such as C#4 are not comments.
std::string_view StripComment(std::string_view line) {
    // The flag flips at every double quote, so a # inside quoted text stays text. An unclosed
    // quote leaves the rest of the line unstripped, and Words then reports it as unterminated.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        // In "C#4 # lead", the first # follows C and stays, while the second follows a space, so
        // the line is cut to "C#4 ".
        if (line[i] == '#' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

// Splits a line (without its comment) into words; "quoted text" is one word, without the quotes.
std::vector<std::string> Words(std::string_view line, int lineNumber) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // A carriage return counts as a space, so sources with CRLF line ends give the same words.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            // A quote opens quoted text only where a word starts; inside a plain word it is kept
            // as an ordinary character. An empty pair "" yields an empty word.
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) Fail(lineNumber, "unterminated quoted text");
            words.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
            words.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

// The whole word must parse as a base-10 long. "12x", an empty word, a leading "+" or a value too
// large for long all give the "not a whole number" message. Values outside the range name both
// bounds, e.g. speed 40 gives "speed must be 1 to 31, not 40".
long Integer(const std::string& word, long low, long high, int line, const char* what) {
    long value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size())
        Fail(line, std::string(what) + ": \"" + word + "\" is not a whole number");
    if (value < low || value > high)
        Fail(line, std::string(what) + " must be " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not " + word);
    return value;
}

// Works like Integer for decimals. from_chars also accepts forms such as "1e-3" and "inf", so
// isfinite turns away infinities and NaN before the range check. The bounds in the message print
// with six decimals, e.g. "0.050000".
double Real(const std::string& word, double low, double high, int line, const char* what) {
    double value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size() || !std::isfinite(value))
        Fail(line, std::string(what) + ": \"" + word + "\" is not a number");
    if (value < low || value > high)
        Fail(line, std::string(what) + " must be " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not " + word);
    return value;
}

std::string Text(const std::string& word, int line, const char* what) {
    // The length is counted in bytes against gdm::kNameBytes and is checked before the characters.
    if (word.size() > gdm::kNameBytes)
        Fail(line, std::string(what) + " is longer than 32 characters");
    // Only printable ASCII 0x20..0x7E passes. Any other byte fails whether char is signed or
    // unsigned, so tabs and UTF-8 text are refused.
    for (const char c : word)
        if (c < 0x20 || c > 0x7E) Fail(line, std::string(what) + " must be plain ASCII text");
    return word;
}

// The count includes the keyword, so Expect(w, 2, line) means one value. Callers pass at least the
// keyword, which the message quotes.
void Expect(const std::vector<std::string>& words, std::size_t count, int line) {
    if (words.size() != count)
        Fail(line, "\"" + words[0] + "\" takes " + std::to_string(count - 1) + " value(s)");
}

// "C-4", "F#2": the GDM note byte. "..." is no note (0).
std::uint8_t Note(const std::string& field, int line) {
    if (field == "...") return 0;
    static constexpr std::array<const char*, 12> kNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                           "F#", "G-", "G#", "A-", "A#", "B-"};
    // "C-4" gives octave 4 and index 0, so (4 << 4) | 1 = 0x41; "F#2" gives (2 << 4) | 7 = 0x27.
    // Semitones are stored as 1..12 so that 0 stays free for no note. Names are case-sensitive, so
    // "c-4" fails.
    if (field.size() == 3 && field[2] >= '0' && field[2] <= '7') {
        for (int s = 0; s < 12; ++s)
            if (field.compare(0, 2, kNames[s]) == 0)
                return static_cast<std::uint8_t>(((field[2] - '0') << 4) | (s + 1));
    }
    // Reached for every field that matched no name and octave above.
    Fail(line, "\"" + field + "\" is not a note (C-0 .. B-7, or ...)");
}

// Returns -1 for anything that is not a hex digit, which Effect uses to reject the field.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The effect field: a command character and a two-digit hex parameter, limited to the commands
// and parameter ranges that libmikmod 3.3.11, OpenMPT and libxmp play the same way.
void Effect(const std::string& field, Cell& cell, int line) {
    if (field == "...") return;
    // Only three-character fields get digits; any other length makes both -1 and fails below. The
    // hex digits may be upper or lower case, but the command character is case-sensitive, so "a04"
    // falls to the default.
    const int hi = field.size() == 3 ? HexDigit(field[1]) : -1;
    const int lo = field.size() == 3 ? HexDigit(field[2]) : -1;
    if (hi < 0 || lo < 0) Fail(line, "\"" + field + "\" is not an effect (like A04, or ...)");
    // For example, "F06" gives 6 and "T7D" gives 125.
    const int param = hi * 16 + lo;
    const auto bad = [&](const char* why) { Fail(line, "effect " + field + ": " + why); };
    switch (field[0]) {
        case '0':
            if (param == 0) bad("an arpeggio needs at least one interval");
            cell.effect = kArpeggio;
            break;
        case '1':
        case '2':
            if (param == 0 || param >= 0xE0) bad("slide speed must be 01 to DF");
            cell.effect = field[0] == '1' ? kPortaUp : kPortaDown;
            break;
        case '3':
            if (param == 0) bad("tone portamento needs a speed");
            cell.effect = kTonePorta;
            break;
        case 'A':
            // Exactly one nibble must be nonzero and neither may be F. A40 (up 4) and A04 (down 4)
            // pass; A00, A44 and AF0 fail.
            if ((hi == 0) == (lo == 0) || hi == 15 || lo == 15)
                bad("volume slide is x0 (up) or 0y (down) with x, y 1 to E");
            cell.effect = kVolumeSlide;
            break;
        case 'B':
            // The parameter is an order index; ParseTune checks it against the order list only
            // after the whole source is read.
            cell.effect = kJump;
            break;
        case 'C':
            if (param > 64) bad("volume must be 00 to 40 (hex)");
            // Effect C is stored in the volume column and returns before param is set, so the
            // cell's effect stays 0. This relies on ParseCell reading the volume field before the
            // effect, so "C-4 01 32 C20" fails instead of one value overwriting the other.
            if (cell.volume >= 0) bad("the volume column already sets the volume");
            cell.volume = static_cast<std::int8_t>(param);
            return;
        case 'D':
            if (param != 0) bad("only D00 (break to the next pattern's first row) is portable");
            cell.effect = kBreak;
            break;
        case 'E':
            // EC3 and ED1 pass; E93 and EC0 fail.
            if ((hi != 0xC && hi != 0xD) || lo == 0)
                bad("only ECy (note cut) and EDy (note delay) with y 1 to F are portable");
            cell.effect = kExtended;
            break;
        case 'F':
            // The range 01..1F matches the 1..31 bound of the speed keyword.
            if (param == 0 || param > 31) bad("speed must be 01 to 1F");
            cell.effect = kSpeed;
            break;
        case 'T':
            // The parameter range 20..FF equals the 32..255 bound of the bpm keyword.
            if (param < 32) bad("tempo must be 20 to FF");
            cell.effect = kTempo;
            break;
        default:
            Fail(line, "effect " + field +
                           " is not one that every player plays alike (use 0 1 2 3 A B C D "
                           "EC ED F T)");
    }
    // Every accepted command except C reaches here, and its parameter is stored as written.
    cell.param = static_cast<std::uint8_t>(param);
}

Cell ParseCell(std::string_view text, int instruments, int line) {
    // Blank text between bars has no fields and gives the default cell: no note, no instrument,
    // volume -1 and no effect.
    const std::vector<std::string> fields = Words(text, line);
    Cell cell;
    if (fields.empty()) return cell;
    if (fields.size() != 4)
        Fail(line, "a cell has four fields (note instrument volume effect): \"" +
                       std::string(text) + "\"");
    cell.note = Note(fields[0], line);
    // instruments is the number defined so far, so valid numbers are 1..count. Since instruments
    // must precede patterns, that is the song's full count.
    if (fields[1] != "..") {
        cell.instrument =
            static_cast<std::uint8_t>(Integer(fields[1], 1, instruments, line, "instrument"));
    }
    // A cell holding only a volume or an effect is allowed, but note and instrument are both set
    // or both "..".
    if ((cell.note == 0) != (cell.instrument == 0))
        Fail(line, "a note needs an instrument and an instrument needs a note");
    if (fields[2] != "..")
        cell.volume = static_cast<std::int8_t>(Integer(fields[2], 0, 64, line, "volume"));
    Effect(fields[3], cell, line);
    return cell;
}

// Settings may repeat and the later line wins; partials replaces its list rather than appending to
// it.
void InstrumentSetting(Instrument& ins, const std::vector<std::string>& w, int line) {
    const std::string& key = w[0];
    const auto one = [&] { Expect(w, 2, line); };
    if (key == "tone") {
        one();
        static constexpr std::array<const char*, 7> kTones = {"sine",  "triangle", "saw",  "square",
                                                              "pulse", "organ",    "noise"};
        // The tone name must match exactly, case included.
        if (std::find(kTones.begin(), kTones.end(), w[1]) == kTones.end())
            Fail(line, "tone is one of sine triangle saw square pulse organ noise");
        ins.tone = w[1];
    } else if (key == "duty") {
        one();
        ins.duty = Real(w[1], 0.05, 0.95, line, "duty");
    } else if (key == "partials") {
        if (w.size() < 2) Fail(line, "partials needs at least one level");
        ins.partials.clear();
        // The first level weights the fundamental, the next the second harmonic, and so on, as
        // Wave in the synthesizer reads them.
        for (std::size_t i = 1; i < w.size(); ++i)
            ins.partials.push_back(Real(w[i], -1, 1, line, "partial level"));
    } else if (key == "period") {
        one();
        ins.period = static_cast<int>(Integer(w[1], 4, 250, line, "period"));
    } else if (key == "cycles") {
        one();
        ins.cycles = static_cast<int>(Integer(w[1], 1, 4096, line, "cycles"));
    } else if (key == "head") {
        one();
        ins.head = static_cast<int>(Integer(w[1], 0, 4096, line, "head"));
    } else if (key == "chorus") {
        one();
        ins.chorus = static_cast<int>(Integer(w[1], 0, 16, line, "chorus"));
    } else if (key == "sub") {
        one();
        ins.sub = Real(w[1], 0, 1, line, "sub");
    } else if (key == "rate") {
        one();
        ins.rate = static_cast<int>(Integer(w[1], 1000, 65535, line, "rate"));
    } else if (key == "length") {
        one();
        ins.length = static_cast<int>(Integer(w[1], 16, 1 << 20, line, "length"));
    } else if (key == "pitch") {
        one();
        ins.pitch = Real(w[1], 1, 20000, line, "pitch");
    } else if (key == "sweep") {
        // The three values are the start Hz, the end Hz and the glide's time constant in seconds.
        // A sweepTime above 0 is how CheckInstrument and the synthesizer tell that a sweep was
        // given.
        Expect(w, 4, line);
        ins.sweepFrom = Real(w[1], 1, 20000, line, "sweep start");
        ins.sweepTo = Real(w[2], 1, 20000, line, "sweep end");
        ins.sweepTime = Real(w[3], 0.0001, 10, line, "sweep time");
    } else if (key == "attack") {
        one();
        ins.attack = Real(w[1], 0, 10, line, "attack");
    } else if (key == "decay") {
        one();
        ins.decay = Real(w[1], 0, 10, line, "decay");
    } else if (key == "sustain") {
        one();
        ins.sustain = Real(w[1], 0, 1, line, "sustain");
    } else if (key == "noise") {
        one();
        ins.noise = Real(w[1], 0, 1, line, "noise");
    } else if (key == "lowpass") {
        one();
        ins.lowpass = Real(w[1], 0.001, 1, line, "lowpass");
    } else if (key == "highpass") {
        one();
        ins.highpass = Real(w[1], 0, 0.999, line, "highpass");
    } else if (key == "drive") {
        one();
        ins.drive = Real(w[1], 0, 20, line, "drive");
    } else if (key == "volume") {
        one();
        ins.volume = static_cast<int>(Integer(w[1], 0, 64, line, "volume"));
    } else if (key == "seed") {
        one();
        // A seed line replaces the default set in ParseTune; 0 is outside the range.
        ins.seed = static_cast<unsigned>(Integer(w[1], 1, 2147483647, line, "seed"));
    } else {
        Fail(line, "unknown instrument setting \"" + key + "\"");
    }
}

// Checks that an instrument's settings make one well-formed sample.
void CheckInstrument(const Instrument& ins) {
    // A period above 0 selects a looped tone; otherwise the sound is a one-shot. Each branch
    // rejects the other kind's settings, so the synthesizer's choice by period matches what the
    // source gave.
    if (ins.period > 0) {
        if (ins.cycles == 0) Fail(ins.line, "a tone with a period needs cycles");
        if (ins.rate > 0 || ins.length > 0 || ins.pitch > 0 || ins.sweepTime > 0)
            Fail(ins.line, "a tone with a period takes no rate, length, pitch or sweep");
        // The sub square runs at cycles / 2 per loop, so an odd count would leave it a half cycle
        // short at the loop's end.
        if (ins.sub > 0 && ins.cycles % 2 != 0) Fail(ins.line, "sub needs an even cycle count");
        // The C-4 rate is period times the C-4 frequency, and it must fit the sample's 16-bit
        // c4Rate. For example, period 32 gives 8372 Hz.
        if (std::lround(ins.period * 261.6255653) > 65535) Fail(ins.line, "period too long");
        // The sample has period * (cycles + head) samples, e.g. period 100, cycles 8, head 2 gives
        // 1000. The long cast makes the product long before it is compared with 1 << 20.
        if (static_cast<long>(ins.period) * (ins.cycles + ins.head) > (1 << 20))
            Fail(ins.line, "sample too long");
    } else {
        if (ins.rate == 0 || ins.length == 0)
            Fail(ins.line, "a one-shot sound needs a rate and a length (or give a period)");
        if (ins.cycles > 0 || ins.head > 0 || ins.chorus > 0 || ins.sub > 0)
            Fail(ins.line, "cycles, head, chorus and sub belong to tones with a period");
        // A noise tone sounds only the noise generator, so only it may lack a pitch or a sweep.
        if (ins.tone != "noise" && ins.pitch == 0 && ins.sweepTime == 0)
            Fail(ins.line, "a one-shot tone needs a pitch or a sweep");
    }
    // Wave sums the partials, so an organ with none would give silence.
    if (ins.tone == "organ" && ins.partials.empty()) Fail(ins.line, "organ needs partials");
}

}  // namespace

// The reader is a small state machine over lines: outside blocks it reads keywords, and
// "instrument" and "pattern" enter blocks that "end" closes. Order names are resolved and jumps
// checked once all lines are read. The song is reset first; after a failure it holds whatever was
// parsed before the error.
bool ParseTune(std::string_view text, Song& song, std::string& error) {
    song = Song{};
    enum class Block { None, Instrument, Pattern } block = Block::None;
    // Maps each pattern name to its index in song.patterns, for duplicate checks and for resolving
    // the order list.
    std::map<std::string, int> patternIndex;
    // Names are resolved only after the last line, so an order line may name patterns defined
    // further down. The line number is kept so errors point at the order line.
    std::vector<std::pair<std::string, int>> orderNames;  // name, line
    // The row number last listed in the current pattern, or -1 before its first row.
    int lastRow = -1;
    int line = 0;
    try {
        std::size_t pos = 0;
        // The loop runs while pos <= size, so a last line without a newline is read. A text ending
        // in a newline yields one extra empty line, which is skipped.
        while (pos <= text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            // Comments are stripped before any block handling, so # comments work inside patterns
            // and instruments too.
            const std::string_view raw = StripComment(text.substr(pos, end - pos));
            pos = end + 1;
            ++line;
            // Pattern rows are handled before keywords because a row starts with its number; only
            // "end" leaves the block.
            if (block == Block::Pattern) {
                const std::vector<std::string> first = Words(raw, line);
                if (first.empty()) continue;
                if (first.size() == 1 && first[0] == "end") {
                    block = Block::None;
                    continue;
                }
                // "RR | cell | cell ..."
                const std::string_view body = raw;
                const std::size_t bar = body.find('|');
                // With no bar, substr yields the whole line, and the check below rejects it.
                const std::vector<std::string> head = Words(body.substr(0, bar), line);
                if (bar == std::string_view::npos || head.size() != 1)
                    Fail(line, "a pattern row reads \"RR | cell | cell ...\"");
                const int row =
                    static_cast<int>(Integer(head[0], 0, gdm::kPatternRows - 1, line, "row"));
                // Rows must rise strictly, so repeats fail too: rows 00, 04, 02 fail at 02.
                if (row <= lastRow) Fail(line, "rows must be listed in increasing order");
                lastRow = row;
                // Every row was sized to the channel count when the pattern was declared, so
                // unlisted rows and cells stay empty.
                Row& cells = song.patterns.back().rows[row];
                std::size_t at = bar + 1;
                // Each bar-separated field fills the next channel; fewer fields than channels
                // leave the rest empty.
                for (std::size_t ch = 0;; ++ch) {
                    const std::size_t next = body.find('|', at);
                    const std::string_view field = body.substr(at, next - at);
                    // Past the last channel, only one trailing empty field with no further bar is
                    // allowed. With two channels, "00 | a | b |" passes and "00 | a | b | c"
                    // fails.
                    if (ch >= cells.size()) {
                        if (!Words(field, line).empty() || next != std::string_view::npos)
                            Fail(line, "more cells than channels");
                        break;
                    }
                    cells[ch] = ParseCell(field, static_cast<int>(song.instruments.size()), line);
                    if (next == std::string_view::npos) break;
                    at = next + 1;
                }
                continue;
            }
            const std::vector<std::string> w = Words(raw, line);
            if (w.empty()) continue;
            if (block == Block::Instrument) {
                if (w.size() == 1 && w[0] == "end") {
                    // An instrument is checked as a whole only at its end, since its settings may
                    // come in any order.
                    CheckInstrument(song.instruments.back());
                    block = Block::None;
                } else {
                    InstrumentSetting(song.instruments.back(), w, line);
                }
                continue;
            }
            const std::string& key = w[0];
            if (key == "title" || key == "musician") {
                // The keyword itself names the field in Text's messages.
                Expect(w, 2, line);
                (key == "title" ? song.title : song.musician) = Text(w[1], line, key.c_str());
            } else if (key == "speed") {
                Expect(w, 2, line);
                song.speed = static_cast<int>(Integer(w[1], 1, 31, line, "speed"));
            } else if (key == "bpm") {
                Expect(w, 2, line);
                song.bpm = static_cast<int>(Integer(w[1], 32, 255, line, "bpm"));
            } else if (key == "channel") {
                if (w.size() != 4 || w[2] != "pan")
                    Fail(line, "channel reads \"channel NAME pan P\"");
                // Pattern rows take their width from the channel count when declared, so channels
                // added later would not fit them.
                if (!song.patterns.empty()) Fail(line, "channels come before the patterns");
                if (song.pans.size() == gdm::kChannelSlots) Fail(line, "at most 32 channels");
                song.channelNames.push_back(w[1]);
                song.pans.push_back(
                    static_cast<std::uint8_t>(Integer(w[3], 0, gdm::kMaxPan, line, "pan")));
            } else if (key == "instrument") {
                Expect(w, 3, line);
                const long number = Integer(w[1], 1, 255, line, "instrument number");
                // After two instruments, the next line must read "instrument 3 ...".
                if (number != static_cast<long>(song.instruments.size()) + 1)
                    Fail(line, "instruments are numbered 1, 2, 3 ... in order");
                if (!song.patterns.empty()) Fail(line, "instruments come before the patterns");
                Instrument ins;
                ins.number = static_cast<int>(number);
                ins.name = Text(w[2], line, "instrument name");
                // The default seed depends on the instrument number, so noisy instruments differ
                // unless a seed line sets one.
                ins.seed = static_cast<unsigned>(number) * 7919u;
                ins.line = line;
                song.instruments.push_back(ins);
                block = Block::Instrument;
            } else if (key == "pattern") {
                Expect(w, 2, line);
                // The new pattern's rows take their width from song.pans.size(), so at least one
                // channel must exist.
                if (song.pans.empty()) Fail(line, "declare the channels before the patterns");
                if (patternIndex.count(w[1])) Fail(line, "pattern " + w[1] + " is defined twice");
                if (song.patterns.size() == 256) Fail(line, "at most 256 patterns");
                patternIndex[w[1]] = static_cast<int>(song.patterns.size());
                song.patterns.push_back(
                    Pattern{w[1], std::vector<Row>(gdm::kPatternRows, Row(song.pans.size()))});
                // Reset so the increasing-row rule starts afresh for each pattern.
                lastRow = -1;
                block = Block::Pattern;
            } else if (key == "order") {
                // Several order lines append in sequence; an order line with no names adds
                // nothing.
                for (std::size_t i = 1; i < w.size(); ++i) orderNames.emplace_back(w[i], line);
            } else {
                Fail(line, "unknown keyword \"" + key + "\"");
            }
        }
        // Here line is the last line read, so an unclosed block is reported at the end of the
        // source.
        if (block != Block::None) Fail(line, "missing \"end\"");
        if (song.instruments.empty()) Fail(line, "no instruments");
        if (orderNames.empty()) Fail(line, "no order list");
        // The error points at the line that holds the 256th name.
        if (orderNames.size() > 255) Fail(orderNames[255].second, "at most 255 orders");
        for (const auto& [name, at] : orderNames) {
            const auto found = patternIndex.find(name);
            if (found == patternIndex.end()) Fail(at, "no pattern named " + name);
            song.orders.push_back(found->second);
        }
        for (const Pattern& p : song.patterns)
            for (const Row& r : p.rows)
                for (const Cell& c : r)
                    if (c.effect == kJump && c.param >= song.orders.size())
                        Fail(0, "pattern " + p.name + " jumps past the order list");
    } catch (const Failure& f) {
        // A line of 0 leaves out the "LINE: " prefix and gives only the message.
        error = (f.line > 0 ? std::to_string(f.line) + ": " : std::string()) + f.message;
        return false;
    }
    return true;
}

}  // namespace zuktune
