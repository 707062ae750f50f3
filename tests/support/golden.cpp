// Golden screens: the file layout, its reader, the row-by-row comparison, and the temporary issue
// folder the tests run in.
#include "tests/support/golden.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "frontends/headless/headless.h"
#include "platform/video.h"

namespace zuktest {

namespace {

constexpr int kRows = platform::kTextRows;
constexpr int kColumns = platform::kTextColumns;

// The symbols of the attribute legend, given to the attributes on a screen in ascending order.
constexpr std::string_view kSymbols =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+,-./:;<>?@[]^_{|}~";

constexpr char kHex[] = "0123456789ABCDEF";

// A screen as the golden file holds it.
struct Screen {
    // Stored as `attrs`, row-major from 0, while headless::AttrAt takes a column and row counted
    // from 1.
    std::vector<std::string> text;        // kRows rows
    std::vector<std::uint8_t> attrs;      // kRows * kColumns cells, row by row
    std::map<std::uint8_t, char> legend;  // the file's symbol for each attribute (not hex)
    // The last line of the file, as headless::CursorText gives it.
    std::string cursor;
};

// Two uppercase hex digits, e.g. 0x1F gives "1F".
std::string Hex(std::uint8_t value) {
    return {kHex[value >> 4], kHex[value & 15]};
}

// "a=07 b=1F ..." for `legend`, in the order of the attributes.
std::string LegendText(const std::map<std::uint8_t, char>& legend) {
    std::string out;
    // The map iterates in ascending attribute order. Only the first entry has no leading space.
    for (const auto& [value, symbol] : legend)
        out += std::string(out.empty() ? "" : " ") + symbol + "=" + Hex(value);
    return out;
}

// The legend a screen is written with: a symbol per distinct attribute, or empty when there are
// more attributes than symbols.
std::map<std::uint8_t, char> LegendFor(const std::vector<std::uint8_t>& attrs) {
    std::map<std::uint8_t, char> legend;
    // The first pass collects the distinct attributes in ascending order. The second pass hands
    // out symbols in kSymbols order, so e.g. attributes {0x1F, 0x07} give a=07 b=1F.
    for (const std::uint8_t a : attrs) legend[a] = 0;
    if (legend.size() > kSymbols.size()) return {};
    std::size_t next = 0;
    for (auto& entry : legend) entry.second = kSymbols[next++];
    return legend;
}

// Row `row` of the attributes as symbols of `legend`, or as hex digits when `legend` is empty.
std::string AttrRow(const std::vector<std::uint8_t>& attrs, int row,
                    const std::map<std::uint8_t, char>& legend) {
    std::string out;
    for (int c = 0; c < kColumns; ++c) {
        const std::uint8_t a = attrs[static_cast<std::size_t>(row * kColumns + c)];
        // legend.at requires every attribute on the row to have a symbol once the legend is not
        // empty. A hex row is twice kColumns wide.
        out += legend.empty() ? Hex(a) : std::string(1, legend.at(a));
    }
    return out;
}

// Writes kRows text rows, the attrs header, kRows attribute rows and the cursor line: 2 * kRows +
// 2 lines, the count Parse requires.
std::string Format(const Screen& screen) {
    std::string out;
    for (const std::string& row : screen.text) out += row + "\n";
    const std::map<std::uint8_t, char> legend = LegendFor(screen.attrs);
    out += legend.empty() ? "attrs hex\n" : "attrs " + LegendText(legend) + "\n";
    for (int r = 0; r < kRows; ++r) out += AttrRow(screen.attrs, r, legend) + "\n";
    out += screen.cursor + "\n";
    return out;
}

Screen Current() {
    Screen screen;
    screen.text = headless::ScreenRows();
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) screen.attrs.push_back(headless::AttrAt(c, r));
    screen.cursor = headless::CursorText();
    return screen;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the final newline without yielding an empty last line. So the trailing "\n"
    // that Format writes adds no extra line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Only uppercase digits are accepted; 'a' gives -1.
int HexDigit(char c) {
    const char* at = std::find(kHex, kHex + 16, c);
    return at == kHex + 16 ? -1 : static_cast<int>(at - kHex);
}

// Reads a golden file's text; "" when it is well formed, else what is wrong.
std::string Parse(const std::string& file, Screen& screen) {
    const std::vector<std::string> lines = SplitLines(file);
    if (lines.size() != 2 * kRows + 2) return std::to_string(lines.size()) + " lines, not 52";
    screen.text.assign(lines.begin(), lines.begin() + kRows);
    screen.cursor = lines.back();
    std::istringstream header(lines[kRows]);
    std::string word;
    header >> word;
    if (word != "attrs") return "no \"attrs\" line after the text rows";
    // "hex" is accepted only as the first word. Once it is seen, any symbol entry after it is
    // rejected, and no entry may come before it.
    bool hex = false;
    std::map<char, std::uint8_t> values;
    while (header >> word) {
        if (word == "hex" && values.empty()) {
            hex = true;
        } else if (word.size() == 4 && word[1] == '=' && HexDigit(word[2]) >= 0 &&
                   HexDigit(word[3]) >= 0 && !hex) {
            const auto value =
                static_cast<std::uint8_t>(HexDigit(word[2]) * 16 + HexDigit(word[3]));
            // If a symbol is listed twice, the later value wins.
            values[word[0]] = value;
            screen.legend[value] = word[0];
        } else {
            return "bad legend entry \"" + word + "\"";
        }
    }
    for (int r = 0; r < kRows; ++r) {
        const std::string& row = lines[static_cast<std::size_t>(kRows + 1 + r)];
        const std::string where = "attributes of row " + std::to_string(r + 1);
        // A hex row needs two characters per cell; a symbol row needs one.
        if (row.size() != static_cast<std::size_t>(hex ? 2 * kColumns : kColumns))
            return where + ": wrong length";
        for (int c = 0; c < kColumns; ++c) {
            if (hex) {
                const int high = HexDigit(row[2 * c]), low = HexDigit(row[2 * c + 1]);
                if (high < 0 || low < 0) return where + ": not hex";
                screen.attrs.push_back(static_cast<std::uint8_t>(high * 16 + low));
            } else {
                const auto it = values.find(row[c]);
                if (it == values.end()) return where + ": '" + row[c] + "' not in the legend";
                screen.attrs.push_back(it->second);
            }
        }
    }
    return "";
}

std::string GoldenPath(const std::string& name) {
    return std::string(ZUK_GOLDEN_DIR) + "/" + name + ".screen";
}

bool ReadGolden(const std::string& name, std::string& text) {
    // Binary mode keeps the bytes as written, with no newline translation.
    std::ifstream in(GoldenPath(name), std::ios::binary);
    if (!in) return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

::testing::AssertionResult Compare(const std::string& name) {
    std::string file;
    if (!ReadGolden(name, file))
        return ::testing::AssertionFailure()
               << "no golden screen " << GoldenPath(name) << " (run with ZUK_UPDATE_GOLDEN=1)";
    Screen want;
    // A malformed golden file fails the comparison with the parse error, rather than comparing as
    // a difference.
    if (const std::string error = Parse(file, want); !error.empty())
        return ::testing::AssertionFailure() << name << ".screen is not a golden screen: " << error;
    const Screen got = Current();
    // The legend itself is not compared, so a file that uses other symbols for the same attributes
    // still matches.
    if (want.text == got.text && want.attrs == got.attrs && want.cursor == got.cursor)
        return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure();
    failure << "screen differs from " << name << ".screen:\n";
    for (int r = 0; r < kRows; ++r) {
        // Only the differing text rows are listed, numbered from 1.
        if (want.text[r] == got.text[r]) continue;
        failure << "row " << r + 1 << "\n  want: " << want.text[r] << "\n  got:  " << got.text[r]
                << "\n";
    }
    // Attribute rows in the file's symbols, with symbols unused there for attributes new on the
    // screen; in hex when the symbols do not reach.
    std::map<std::uint8_t, char> legend = want.legend;
    if (!legend.empty()) {
        std::string unused;
        for (const char s : kSymbols)
            if (std::none_of(legend.begin(), legend.end(),
                             [s](const auto& entry) { return entry.second == s; }))
                unused += s;
        for (const std::uint8_t a : got.attrs) {
            if (legend.count(a) != 0) continue;
            if (unused.empty()) {
                legend.clear();
                break;
            }
            legend[a] = unused[0];
            unused.erase(0, 1);
        }
    }
    bool legendShown = false;
    for (int r = 0; r < kRows; ++r) {
        const auto from = want.attrs.begin() + r * kColumns;
        const auto gotFrom = got.attrs.begin() + r * kColumns;
        // The first mismatch in the row gives the column reported. Rows that are equal are
        // skipped.
        const auto [w, g] = std::mismatch(from, from + kColumns, gotFrom);
        if (w == from + kColumns) continue;
        // The extended legend is printed once, before the first differing attribute row.
        if (!legendShown && !legend.empty()) failure << "attrs " << LegendText(legend) << "\n";
        legendShown = true;
        failure << "attrs of row " << r + 1 << ", from column " << (w - from) + 1
                << "\n  want: " << AttrRow(want.attrs, r, legend)
                << "\n  got:  " << AttrRow(got.attrs, r, legend) << "\n";
    }
    if (want.cursor != got.cursor)
        failure << "cursor\n  want: " << want.cursor << "\n  got:  " << got.cursor << "\n";
    return failure;
}

}  // namespace

std::string CurrentScreen() {
    return Format(Current());
}

::testing::AssertionResult MatchesGolden(const std::string& name) {
    // Only the first character is checked, so any value beginning with '1' rewrites the file. The
    // rewrite passes without any comparison.
    if (const char* update = std::getenv("ZUK_UPDATE_GOLDEN");
        update != nullptr && *update == '1') {
        std::ofstream(GoldenPath(name), std::ios::binary) << CurrentScreen();
        return ::testing::AssertionSuccess();
    }
    return Compare(name);
}

::testing::AssertionResult MatchesGoldenReadOnly(const std::string& name) {
    // Ignores ZUK_UPDATE_GOLDEN, so the file is never rewritten.
    return Compare(name);
}

// Returns the file's first kRows lines without checking the rest of its layout. It returns fewer
// lines for a shorter file, and none when the file cannot be read.
std::vector<std::string> GoldenTextRows(const std::string& name) {
    std::string file;
    if (!ReadGolden(name, file)) return {};
    std::vector<std::string> lines = SplitLines(file);
    lines.resize(std::min<std::size_t>(lines.size(), kRows));
    return lines;
}

// Remembers the working directory, creates a new folder from the pattern (mkdtemp replaces the
// XXXXXX), and makes it the working directory.
TempIssueDir::TempIssueDir() {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "zuktest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    // An empty path_ marks a folder that could not be created or entered.
    if (!path_.empty() && ::chdir(path_.c_str()) != 0) path_.clear();
}

TempIssueDir::~TempIssueDir() {
    // The previous directory is restored before removal so that the folder being removed is not
    // the working directory. Failure to return is ignored.
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    }
    std::error_code ignored;
    // Removal errors are swallowed, so a destructor never throws.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Writes in binary, replacing any file of that name in the folder.
void TempIssueDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
}

void TempIssueDir::Remove(const std::string& name) const {
    std::error_code ignored;
    // A file that is missing, or that cannot be removed, is ignored.
    std::filesystem::remove(path_ + "/" + name, ignored);
}

}  // namespace zuktest
