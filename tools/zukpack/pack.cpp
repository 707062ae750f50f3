// zukpack build and unpack.
#include "tools/zukpack/pack.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "platform/cp437.h"
#include "reading/issue_format.h"
#include "tools/common/files.h"
#include "tools/zukpack/layout.h"

namespace zukpack {

namespace fs = std::filesystem;

namespace {

// Every line the build writes ends in CR LF, the line end the magazine reads, so the layout of a
// built file finds the same lines again.
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits on runs of blanks and tabs and drops empty pieces, e.g. "  ansi  A b.ans 3" gives "ansi",
// "A", "b.ans", "3"; a blank line gives no tokens.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos])) ++pos;
        if (pos > start) tokens.push_back(line.substr(start, pos - start));
    }
    return tokens;
}

// The next line of a text file from `pos` on, split at LF, without a CR in front of the LF; false
// at the end. A final LF ends the last line; it does not start another. Lines are walked one at a
// time: a file of millions of them is never held as a list.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    // Trace for "a\r\nb": the first call finds the LF at 2, yields "a" and moves to 3; the second
    // finds none, yields "b" and moves to 5; the third returns false. Only a CR directly before
    // the LF, or at the end of the text, is stripped.
    if (pos >= text.size()) return false;
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl + 1;
    return true;
}

// The number of lines NextLine finds in `text`.
std::size_t CountLines(std::string_view text) {
    // Counts every LF, plus one for a last line without one: "a\nb" gives 2, "a\n" gives 1 and ""
    // gives 0, matching the calls NextLine succeeds on.
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// `text` with every byte for which `escaped` holds written as \xHH.
template <typename Predicate>
std::string WithHexEscapes(std::string_view text, Predicate escaped) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (escaped(b)) {
            // Five bytes hold the four characters of \xHH and the terminating NUL that snprintf
            // writes.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Text from an index or a source, safe to print: control bytes as \xHH.
std::string Shown(std::string_view text) {
    // Bytes from 0x80 up pass through unchanged, so UTF-8 text in a name or path still prints
    // readably; only control bytes and DEL are escaped.
    return WithHexEscapes(text, [](unsigned char b) { return b < 0x20 || b == 0x7F; });
}

std::string CodePoint(char32_t c) {
    char text[16];
    // At least four hex digits, e.g. U+00E9; sixteen bytes hold any 32-bit value with its prefix.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// One line of a UTF-8 source as CP437, or a problem on `line` of `label`.
bool EncodeLine(std::string_view utf8, const std::string& label, std::size_t line, std::string& out,
                ProblemList& problems) {
    // `out` is cleared on entry, so the caller can reuse one buffer across lines.
    out.clear();
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t at = pos;
        const char32_t c = cp437::NextUtf8(utf8, pos);
        // A U+FFFD result counts as invalid input only when the source bytes there are not the
        // encoded U+FFFD itself, so a real replacement character in the text is kept.
        if (c == 0xFFFD && utf8.substr(at, 3) != "\xEF\xBF\xBD") {
            problems.push_back({true, label, line, "", "not valid UTF-8"});
            return false;
        }
        const int b = cp437::FromUnicode(c);
        if (b < 0) {
            problems.push_back(
                {true, label, line, "", "character " + CodePoint(c) + " has no CP437 form"});
            return false;
        }
        // These two bytes are refused even though CP437 has them, because the magazine's reader
        // would treat them as structure instead of text.
        if (b == reading::kCarriageReturn || b == reading::kEndOfText) {
            problems.push_back(
                {true, label, line, "",
                 "character " + CodePoint(c) + " is byte " + std::to_string(b) +
                     (b == reading::kEndOfText ? ", Ctrl-Z, after which no line can be read"
                                               : ", CR, which would end the line")});
            // Encoding stops at the first bad character, so each line gives at most one problem.
            return false;
        }
        out += static_cast<char>(b);
    }
    return true;
}

// Rejects an empty path, an absolute path and any path with a ".." component anywhere, e.g.
// "text/../x.txt".
bool SafeSource(std::string_view source) {
    const fs::path path{std::string(source)};
    if (source.empty() || path.is_absolute()) return false;
    for (const fs::path& part : path) {
        if (part == "..") return false;
    }
    return true;
}

// Nothing is appended to `out` unless every line encodes; the body is built separately for that
// reason, and a bad line does not stop the loop, so every bad line of the source is reported.
bool AppendText(const IndexEntry& entry, std::string_view source, const std::string& label,
                std::string& out, ProblemList& problems) {
    // Counted first: the lines of a text the viewer cannot hold are not looked at one by one.
    const std::size_t lineCount = CountLines(source);
    if (lineCount > static_cast<std::size_t>(reading::kMaxSectionLines)) {
        problems.push_back({true, label, 0, "",
                            std::to_string(lineCount) + " lines: the viewer holds " +
                                std::to_string(reading::kMaxSectionLines)});
        return false;
    }
    std::string body;
    std::string encoded;
    bool ok = true;
    std::size_t pos = 0;
    std::string_view line;
    for (std::size_t number = 1; NextLine(source, pos, line); ++number) {
        if (!EncodeLine(line, label, number, encoded, problems)) {
            ok = false;
            continue;
        }
        // An overlong line is only a warning, since the viewer still shows its start; it is packed
        // in full.
        if (encoded.size() > reading::kSectionLineRoom) {
            problems.push_back({false, label, number, "",
                                "line of " + std::to_string(encoded.size()) +
                                    " characters: the viewer shows the first " +
                                    std::to_string(reading::kSectionLineRoom)});
        }
        body += encoded;
        body += kLineEnd;
    }
    if (!ok) return false;
    out += entry.name;
    out += kLineEnd;
    // A count= value is written exactly as given and must include its own line end; otherwise the
    // count is the number of lines, e.g. "3\r\n" for three lines.
    if (entry.hasCount) {
        out += entry.countBytes;
    } else {
        out += std::to_string(lineCount);
        out += kLineEnd;
    }
    out += body;
    return true;
}

// The picture is written as its name, CR LF, the source unchanged, one terminator byte, then the
// end bytes, or CR LF when none are given.
bool AppendAnsi(const IndexEntry& entry, std::string_view source, const std::string& label,
                std::string& out, ProblemList& problems) {
    if (source.empty()) {
        problems.push_back(
            {true, label, 0, "", "empty picture: an ANSI section needs at least one byte"});
        return false;
    }
    const char terminator = static_cast<char>(entry.terminator);
    // The search starts at offset 1, matching the layout, which never compares the first body
    // byte; a picture may therefore begin with its terminator value.
    if (const std::size_t at = source.find(terminator, 1); at != std::string_view::npos) {
        problems.push_back({true, label, 0, "",
                            "byte " + std::to_string(entry.terminator) + " at offset " +
                                std::to_string(at) +
                                " is the terminator and would end the picture there"});
        return false;
    }
    out += entry.name;
    out += kLineEnd;
    out += source;
    out += terminator;
    out += entry.hasEnd ? std::string_view(entry.endBytes) : kLineEnd;
    return true;
}

// An unpacked section as an index entry and its source, when building them gives back exactly
// the section's bytes.
bool UnpackSection(std::string_view bytes, const Layout& layout, const Segment& seg,
                   IndexEntry& entry, std::string& contents) {
    // Only sections whose header matches exactly and that are the first of their name can be
    // rebuilt; any other segment stays a raw piece.
    if (!seg.isSection || seg.defect != HeaderDefect::None || seg.duplicate) return false;
    const std::string name(seg.section->name);
    const Line header = layout.lines[seg.firstLine];
    // The layout also accepts a header ended by a lone CR, which the build never writes, so the
    // header line must be the name followed by CR LF.
    if (bytes.substr(header.start, header.end - header.start) != name + std::string(kLineEnd)) {
        return false;
    }
    entry.name = name;
    if (seg.section->kind == reading::SectionKind::Text) {
        entry.kind = IndexEntry::Kind::Text;
        entry.source = "text/" + name + ".txt";
        const std::size_t firstText =
            seg.textLines > 0 ? layout.lines[seg.textLine].start : seg.end;
        // The count bytes are everything from the body's start to the first text line, including
        // any blanks and the line end, so an odd count survives the round trip.
        entry.countBytes = bytes.substr(seg.bodyStart, firstText - seg.bodyStart);
        // The count option is recorded only when the build's default would differ: three text
        // lines with bytes "3\r\n" need none, while "03\r\n" keeps count=03\r\n.
        entry.hasCount = entry.countBytes != std::to_string(seg.textLines) + std::string(kLineEnd);
        for (std::size_t k = seg.textLine; k < seg.textLine + seg.textLines; ++k) {
            const Line line = layout.lines[k];
            // A text line that ends in a lone CR, or in nothing at the end of the file, cannot be
            // rebuilt, because the build writes CR LF after every line.
            if (bytes.substr(line.contentEnd, line.end - line.contentEnd) != kLineEnd) return false;
            contents += cp437::ToUtf8(bytes.substr(line.start, line.contentEnd - line.start));
            contents += '\n';
        }
    } else {
        // The body must end in its terminator, with no earlier terminator byte in it; otherwise
        // the section's bytes cannot come back from one source file.
        if (seg.terminatorAt == kNone || seg.firstTerminatorAt != kNone) return false;
        entry.kind = IndexEntry::Kind::Ansi;
        entry.source = "ansi/" + name + ".ans";
        entry.terminator = seg.section->terminator;
        contents = bytes.substr(seg.bodyStart, seg.terminatorAt - seg.bodyStart);
        // The bytes after the terminator, up to the end of the segment, are kept as end bytes; the
        // option is recorded only when they are not CR LF.
        entry.endBytes = bytes.substr(seg.terminatorAt + 1, seg.end - seg.terminatorAt - 1);
        entry.hasEnd = entry.endBytes != kLineEnd;
    }
    std::string rebuilt;
    ProblemList ignored;
    // The final judge is a rebuild compared byte for byte with the segment; its problems are
    // discarded, and any mismatch, such as text that does not survive the CP437 and UTF-8 round
    // trip, leaves the segment raw.
    return AppendEntry(entry, contents, "", rebuilt, ignored) &&
           rebuilt == bytes.substr(seg.start, seg.end - seg.start);
}

// The file `relative` of the source folder, read from inside it (no link followed), with a
// problem naming it when it cannot be read.
bool ReadSourceBytes(const fs::path& sourceDir, const std::string& relative, std::string& bytes,
                     ProblemList& problems) {
    // The read goes through the folder with the same size cap as the data file; an empty reason
    // means the bytes were read.
    const std::string why = tools::ReadRegularFileInside(sourceDir, relative, kMaxFileBytes, bytes);
    if (why.empty()) return true;
    problems.push_back({true, (sourceDir / relative).string(), 0, "", "cannot be read: " + why});
    return false;
}

}  // namespace

// Escapes blanks, controls, DEL, every byte from 0x80 up, and the backslash itself, so the value
// stays one token and UnescapeBytes restores it, e.g. CR LF becomes \x0D\x0A.
std::string EscapeBytes(std::string_view bytes) {
    return WithHexEscapes(bytes,
                          [](unsigned char b) { return b <= 0x20 || b >= 0x7F || b == '\\'; });
}

bool UnescapeBytes(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // An escape needs three more characters after the backslash, so "\x0" at the end of the
        // text fails here.
        if (i + 3 >= text.size()) return false;
        if (text[i + 1] != 'x' || !std::isxdigit(static_cast<unsigned char>(text[i + 2])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            return false;
        }
        // Two hex digits of either letter case give a byte from 0 to 255.
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
        i += 3;
    }
    return true;
}

// A bad line is reported and skipped and parsing goes on, so one run reports every bad line of the
// index; only the entry limit stops it early.
bool ParseIndex(std::string_view text, const std::string& label, std::vector<IndexEntry>& entries,
                ProblemList& problems) {
    bool ok = true;
    std::size_t pos = 0;
    std::string_view line;
    for (std::size_t lineNo = 1; NextLine(text, pos, line); ++lineNo) {
        const std::vector<std::string_view> tokens = Tokens(line);
        // A line is a comment when its first token starts with '#', so indented comments count
        // too.
        if (tokens.empty() || tokens[0].front() == '#') continue;
        auto bad = [&](const std::string& what) {
            problems.push_back({true, label, lineNo, "", what});
            ok = false;
        };
        // Checked before a line is parsed, so the error falls on the first entry line past the
        // limit.
        if (entries.size() == kMaxIndexEntries) {
            bad("more than " + std::to_string(kMaxIndexEntries) +
                " pieces, more than this tool builds (the issue has " +
                std::to_string(reading::kIssueSections.size()) + " sections)");
            return false;
        }
        IndexEntry entry;
        entry.line = lineNo;
        // The fewest tokens a line of this kind needs, counting the kind itself.
        std::size_t fixed = 0;
        if (tokens[0] == "text") {
            entry.kind = IndexEntry::Kind::Text;
            fixed = 3;
        } else if (tokens[0] == "ansi") {
            entry.kind = IndexEntry::Kind::Ansi;
            fixed = 4;
        } else if (tokens[0] == "raw") {
            entry.kind = IndexEntry::Kind::Raw;
            fixed = 2;
        } else {
            bad("unknown kind \"" + Shown(tokens[0]) + "\": a line starts with text, ansi or raw");
            continue;
        }
        if (tokens.size() < fixed) {
            bad(entry.kind == IndexEntry::Kind::Text ? "a text line needs NAME and SOURCE"
                : entry.kind == IndexEntry::Kind::Ansi
                    ? "an ansi line needs NAME, SOURCE and TERMINATOR"
                    : "a raw line needs SOURCE");
            continue;
        }
        std::size_t next = 1;
        if (entry.kind != IndexEntry::Kind::Raw) {
            entry.name = std::string(tokens[next++]);
            for (const char c : entry.name) {
                // Names must be printable ASCII with no space, so the name read back from a data
                // file is a single token.
                if (static_cast<unsigned char>(c) <= 0x20 ||
                    static_cast<unsigned char>(c) >= 0x7F) {
                    bad("section name \"" + Shown(entry.name) + "\" is not plain ASCII");
                    break;
                }
            }
        }
        entry.source = std::string(tokens[next++]);
        if (!SafeSource(entry.source)) {
            bad("source \"" + Shown(entry.source) + "\" must be a path inside the folder");
        }
        // An invalid terminator is reported but the entry is still kept; the failed parse stops
        // the build before any source is used.
        if (entry.kind == IndexEntry::Kind::Ansi) {
            const std::string_view t = tokens[next++];
            if (t.size() != 1 || t[0] < '1' || t[0] > '5') {
                bad("terminator \"" + Shown(t) + "\" must be 1 to 5");
            } else {
                entry.terminator = t[0] - '0';
            }
        }
        for (; next < tokens.size(); ++next) {
            const std::string_view option = tokens[next];
            const std::size_t eq = option.find('=');
            const std::string_view key = option.substr(0, eq);
            // The key is the text before the first '='; count applies only to text lines and end
            // only to ANSI lines, and a repeated option keeps its last value.
            const bool isCount = entry.kind == IndexEntry::Kind::Text && key == "count";
            const bool isEnd = entry.kind == IndexEntry::Kind::Ansi && key == "end";
            if (eq == std::string_view::npos || (!isCount && !isEnd)) {
                bad("unexpected \"" + Shown(option) + "\"");
                continue;
            }
            std::string value;
            if (!UnescapeBytes(option.substr(eq + 1), value)) {
                bad("malformed value in \"" + Shown(option) +
                    "\": bytes other than printable ASCII are \\xHH");
                continue;
            }
            (isCount ? entry.hasCount : entry.hasEnd) = true;
            (isCount ? entry.countBytes : entry.endBytes) = value;
        }
        entries.push_back(std::move(entry));
    }
    return ok;
}

std::string FormatIndexEntry(const IndexEntry& entry) {
    // Names are padded to 11 columns only to line up the index; ParseIndex splits on blanks, so
    // the padding is not part of the name.
    auto padded = [](const std::string& text, std::size_t width) {
        return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
    };
    switch (entry.kind) {
        case IndexEntry::Kind::Text:
            return "text  " + padded(entry.name, 11) + "  " + entry.source +
                   (entry.hasCount ? "  count=" + EscapeBytes(entry.countBytes) : "");
        case IndexEntry::Kind::Ansi:
            return "ansi  " + padded(entry.name, 11) + "  " + entry.source + "  " +
                   std::to_string(entry.terminator) +
                   (entry.hasEnd ? "  end=" + EscapeBytes(entry.endBytes) : "");
        case IndexEntry::Kind::Raw:
            return "raw   " + entry.source;
    }
    return {};
}

// Raw pieces are copied unchanged, with no check of any kind.
bool AppendEntry(const IndexEntry& entry, std::string_view source, const std::string& sourceLabel,
                 std::string& out, ProblemList& problems) {
    switch (entry.kind) {
        case IndexEntry::Kind::Text:
            return AppendText(entry, source, sourceLabel, out, problems);
        case IndexEntry::Kind::Ansi:
            return AppendAnsi(entry, source, sourceLabel, out, problems);
        case IndexEntry::Kind::Raw:
            out += source;
            return true;
    }
    return false;
}

// Reads at most kMaxFileBytes and adds a problem only when the read fails.
bool ReadFileBytes(const fs::path& path, std::string& bytes, ProblemList& problems) {
    const std::string why = tools::ReadRegularFile(path, kMaxFileBytes, bytes);
    if (why.empty()) return true;
    problems.push_back({true, path.string(), 0, "", "cannot be read: " + why});
    return false;
}

bool WriteFileBytes(const fs::path& path, std::string_view bytes, ProblemList& problems) {
    const std::string why = tools::WriteFileAtomically(path, bytes);
    if (why.empty()) return true;
    problems.push_back({true, path.string(), 0, "", "cannot be written: " + why});
    return false;
}

// Works in two passes: first the whole index is checked against the magazine's contents, and only
// if it is free of errors are the sources read and packed in index order.
bool BuildIssue(const fs::path& sourceDir, std::string& out, ProblemList& problems) {
    const std::string indexLabel = (sourceDir / "index.txt").string();
    std::string indexText;
    if (!ReadSourceBytes(sourceDir, "index.txt", indexText, problems)) return false;
    std::vector<IndexEntry> entries;
    bool ok = ParseIndex(indexText, indexLabel, entries, problems);
    // Maps each name to the line that first listed it, so a repeat can name that line.
    std::map<std::string, std::size_t> listed;
    for (const IndexEntry& entry : entries) {
        if (entry.kind == IndexEntry::Kind::Raw) continue;
        auto bad = [&](bool error, const std::string& what) {
            problems.push_back({error, indexLabel, entry.line, "", what});
            if (error) ok = false;
        };
        if (const auto [it, fresh] = listed.emplace(entry.name, entry.line); !fresh) {
            bad(true, "section " + entry.name + " is listed again (first on line " +
                          std::to_string(it->second) + "): the magazine only finds the first");
        }
        const reading::IssueSection* known = reading::FindIssueSection(entry.name);
        const bool isAnsi = entry.kind == IndexEntry::Kind::Ansi;
        // An unknown name is only a warning, so pieces the magazine never opens can still be
        // packed.
        if (known == nullptr) {
            bad(false, "section " + entry.name + " is not one the contents open");
        } else if (isAnsi != (known->kind == reading::SectionKind::Ansi)) {
            bad(true, "section " + entry.name + " is " +
                          (isAnsi ? "a text section" : "an ANSI section") + " in the contents");
        } else if (isAnsi && entry.terminator != 0 && entry.terminator != known->terminator) {
            bad(true, "section " + entry.name + " ends with byte " +
                          std::to_string(known->terminator) + " in the contents");
        }
    }
    // Stopping here means no source file is read while the index has errors.
    if (!ok) return false;
    out.clear();
    for (const IndexEntry& entry : entries) {
        const fs::path sourcePath = sourceDir / entry.source;
        std::string source;
        // A source that cannot be read is reported and the loop goes on, so every unreadable
        // source is named in one run.
        if (!ReadSourceBytes(sourceDir, entry.source, source, problems)) {
            ok = false;
            continue;
        }
        // A text grows by a CR a line as it is built, so the size is asked again after it.
        const bool fits = out.size() + source.size() <= kMaxFileBytes;
        if (fits && !AppendEntry(entry, source, sourcePath.string(), out, problems)) ok = false;
        if (!fits || out.size() > kMaxFileBytes) {
            problems.push_back({true, indexLabel, entry.line, "",
                                "the data file grows past " + tools::SizeText(kMaxFileBytes) +
                                    " with this piece, more than this tool builds"});
            return false;
        }
    }
    return ok;
}

// Runs of consecutive segments that cannot be rebuilt are merged into one raw piece, flushed
// before the next section, so the pieces stay in file order and, as the segments cover every byte,
// joining them gives the file back.
UnpackPlan PlanUnpack(std::string_view bytes, const std::string& dataLabel) {
    UnpackPlan plan;
    const Layout layout = ParseLayout(bytes);
    std::size_t rawStart = kNone;
    std::size_t rawEnd = 0;
    auto flushRaw = [&] {
        if (rawStart == kNone) return;
        IndexEntry raw;
        raw.kind = IndexEntry::Kind::Raw;
        ++plan.raws;
        // Raw pieces are numbered from 1 with at least two digits: raw/01.bin, and raw/10.bin for
        // the tenth.
        raw.source =
            "raw/" + std::string(plan.raws < 10 ? "0" : "") + std::to_string(plan.raws) + ".bin";
        plan.pieces.emplace_back(raw, std::string(bytes.substr(rawStart, rawEnd - rawStart)));
        rawStart = kNone;
    };
    for (const Segment& seg : layout.segments) {
        IndexEntry entry;
        std::string contents;
        if (UnpackSection(bytes, layout, seg, entry, contents)) {
            flushRaw();
            ++(entry.kind == IndexEntry::Kind::Text ? plan.texts : plan.pictures);
            plan.pieces.emplace_back(std::move(entry), std::move(contents));
        } else {
            if (rawStart == kNone) rawStart = seg.start;
            rawEnd = seg.end;
        }
    }
    flushRaw();

    // The header lines start with '#', so ParseIndex skips them when the folder is built again.
    plan.index = "# The pieces of " + Shown(dataLabel) +
                 ", in file order, as zukpack unpack found them.\n"
                 "# text  NAME  SOURCE  [count=BYTES]\n"
                 "# ansi  NAME  SOURCE  TERMINATOR  [end=BYTES]\n"
                 "# raw   SOURCE                      (bytes kept as they are)\n";
    for (const auto& [entry, contents] : plan.pieces) plan.index += FormatIndexEntry(entry) + "\n";
    return plan;
}

bool UnpackIssue(std::string_view bytes, const std::string& dataLabel, const fs::path& outDir,
                 ProblemList& problems, std::string& summary) {
    std::error_code ec;
    // An existing file, or a folder that is not empty, is refused before anything is planned or
    // written.
    if (fs::exists(outDir, ec) && (!fs::is_directory(outDir, ec) || !fs::is_empty(outDir, ec))) {
        problems.push_back({true, outDir.string(), 0, "",
                            "exists and is not an empty folder: unpack writes only into a new or "
                            "empty one"});
        return false;
    }
    const UnpackPlan plan = PlanUnpack(bytes, dataLabel);
    fs::create_directories(outDir, ec);
    bool ok = !ec;
    if (!ok) problems.push_back({true, outDir.string(), 0, "", "cannot be made: " + ec.message()});
    for (const auto& [entry, contents] : plan.pieces) {
        // The first failed write stops the loop, and the index is written last, only after every
        // piece.
        if (!ok) break;
        const fs::path path = outDir / entry.source;
        fs::create_directories(path.parent_path(), ec);
        ok = WriteFileBytes(path, contents, problems);
    }
    ok = ok && WriteFileBytes(outDir / "index.txt", plan.index, problems);
    // The summary is built even on failure, but main prints it only when unpack succeeds.
    summary = Shown(dataLabel) + ": " + std::to_string(plan.texts) + " text sections, " +
              std::to_string(plan.pictures) + " ANSI sections, " + std::to_string(plan.raws) +
              " raw pieces unpacked into " + outDir.string();
    return ok;
}

}  // namespace zukpack
