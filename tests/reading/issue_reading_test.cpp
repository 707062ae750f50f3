// The reading rules of zuk3.dat: one table of small files, each read with a short script of
// operations, run twice: through the byte rules over windows of every size (so every CR, LF and
// Ctrl-Z also falls on a refill), and through the magazine's reader on a real file in the
// emulated PC, where a malformed count ends the program with run-time error 106.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "reading/issue_file.h"
#include "reading/issue_format.h"
#include "tests/support/golden.h"
#include "tests/support/program_test.h"

namespace {

// One case: the file, the section looked up, then a script of reads after the lookup:
// c count, l line, b byte, e end-of-file test. The expected results start with found/missing;
// "exit N" is the end of the program with run-time error N.
struct ReadCase {
    const char* what;
    std::string file;
    std::string section;
    std::string script;
    std::vector<std::string> expected;
};

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// Bytes outside printable ASCII as \xHH, so a failing case prints readably.
std::string Shown(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

const std::vector<ReadCase>& Cases() {
    static const std::vector<ReadCase> cases = {
        // Lookup.
        {"the exact name, not its capitalised or blank-padded forms",
         "Intro.zuk\r\nintro.zuk \r\nintro.zuk\r\n1\r\nhello\r\n",
         "intro.zuk",
         "cl",
         {"found", "c:1", "l:hello"}},
        {"a header ended by a bare LF joins the next line and is not found",
         "intro.zuk\n1\r\nhello\r\n",
         "intro.zuk",
         "",
         {"missing"}},
        {"two sections of one name: the first is used",
         "s\r\n1\r\nfirst\r\ns\r\n1\r\nsecond\r\n",
         "s",
         "cl",
         {"found", "c:1", "l:first"}},
        {"a line of more than 255 characters does not match a short name",
         "intro.zuk" + Repeat('x', 291) + "\r\n",
         "intro.zuk",
         "",
         {"missing"}},
        {"only the first 255 characters of a line are compared",
         Repeat('a', 300) + "\r\nnext\r\n",
         Repeat('a', 255),
         "l",
         {"found", "l:next"}},
        {"a header at the very end, without line end",
         "x\r\ns",
         "s",
         "cbe",
         {"found", "c:0", "b:26", "e:1"}},
        {"a section that is not in the file", "a\r\n1\r\nb\r\n", "zz", "", {"missing"}},
        {"an empty file", "", "s", "", {"missing"}},
        {"a Ctrl-Z in front of a header hides it",
         "x\r\n\x1a\r\ns\r\n1\r\ny\r\n",
         "s",
         "",
         {"missing"}},
        // Lines.
        {"CR LF, bare CR and bare LF",
         "s\r\nab\r\ncd\ref\ng\r\n\r\n",
         "s",
         "llll",
         {"found", "l:ab", "l:cd", "l:ef\\x0Ag", "l:"}},
        {"CR CR LF: the LF belongs to the second CR",
         "s\r\n\r\r\nx\r\n",
         "s",
         "lll",
         {"found", "l:", "l:", "l:x"}},
        {"a line of 70 characters yields 64; the next line reads normally",
         "s\r\n2\r\n" + Repeat('a', 64) + "bcdefg\r\n" + Repeat('z', 64) + "\r\n",
         "s",
         "cll",
         {"found", "c:2", "l:" + Repeat('a', 64), "l:" + Repeat('z', 64)}},
        {"a Ctrl-Z in a text line stops every later line read; byte reads pass it",
         "s\r\n3\r\nab\x1a"
         "cd\r\nef\r\n",
         "s",
         "clllblb",
         {"found", "c:3", "l:ab", "l:", "l:", "b:26", "l:", "b:99"}},
        {"lines past the end of the file are empty",
         "s\r\n1\r\nonly",
         "s",
         "clle",
         {"found", "c:1", "l:only", "l:", "e:1"}},
        // Counts.
        {"a count after blank lines; the rest of its line is ignored",
         "s\r\n\r\n \t\r\n  42 words and more\r\nfirst\r\n",
         "s",
         "cl",
         {"found", "c:42", "l:first"}},
        {"count +42", "s\r\n+42\r\n", "s", "c", {"found", "c:42"}},
        {"count -3", "s\r\n-3\r\nx\r\n", "s", "cl", {"found", "c:-3", "l:x"}},
        {"count $1F", "s\r\n$1F\r\n", "s", "c", {"found", "c:31"}},
        {"counts at the low 16-bit limit",
         "s\r\n-$8000\r\n-32768\r\n",
         "s",
         "cc",
         {"found", "c:-32768", "c:-32768"}},
        {"count 4x2 is error 106", "s\r\n4x2\r\n", "s", "cl", {"found", "exit 106"}},
        {"count 70000 is error 106", "s\r\n70000\r\n", "s", "c", {"found", "exit 106"}},
        {"count 32768 is error 106", "s\r\n32768\r\n", "s", "c", {"found", "exit 106"}},
        {"count of letters is error 106", "s\r\nabc\r\n", "s", "c", {"found", "exit 106"}},
        {"a lone sign or $ is error 106", "s\r\n$ 5\r\n", "s", "c", {"found", "exit 106"}},
        {"the count word is cut at 32 bytes",
         "s\r\n" + Repeat('0', 32) + "7\r\nnext\r\n",
         "s",
         "cl",
         {"found", "c:0", "l:next"}},
        {"a count in front of a Ctrl-Z is 0 and no line passes the Ctrl-Z",
         "s\r\n \x1a"
         "5\r\nx\r\n",
         "s",
         "clbl",
         {"found", "c:0", "l:", "b:26", "l:"}},
        {"a Ctrl-Z met while skipping the rest of the count line still stops line reads",
         "s\r\n3 x\x1ayz\r\n",
         "s",
         "cbl",
         {"found", "c:3", "b:26", "l:"}},
        {"a file that ends inside its count line",
         "s\r\n4",
         "s",
         "clle",
         {"found", "c:4", "l:", "l:", "e:1"}},
        {"a file that ends before its count", "s\r\n \r\n ", "s", "cl", {"found", "c:0", "l:"}},
        // Bytes.
        {"an ANSI body passes 10, 13, 26 and other pictures' terminators as data",
         "ansi.1\r\nA\nB\rC\x1a\x02\x01\r\n",
         "ansi.1",
         "bbbbbbbb",
         {"found", "b:65", "b:10", "b:66", "b:13", "b:67", "b:26", "b:2", "b:1"}},
        {"an ANSI body without terminator ends at the end of the file; 26 stays",
         "ansi.1\r\nAB",
         "ansi.1",
         "ebebebeb",
         {"found", "e:0", "b:65", "e:0", "b:66", "e:1", "b:26", "e:1", "b:26"}},
    };
    return cases;
}

// The results of `script`, read with the byte rules from `s` after looking up `section`.
std::vector<std::string> RunScript(reading::ByteStream& s, const ReadCase& c) {
    const std::string name = c.section.substr(0, reading::kLookupRoom);
    std::vector<std::string> results{reading::FindLine(s, name) ? "found" : "missing"};
    std::string line;
    for (const char op : c.script) {
        switch (op) {
            case 'c': {
                const reading::CountRead count = reading::ReadCount(s);
                if (count.status == reading::CountStatus::NotANumber ||
                    count.status == reading::CountStatus::OutOfRange) {
                    results.push_back("exit 106");
                    return results;
                }
                results.push_back("c:" + std::to_string(count.value));
                break;
            }
            case 'l':
                reading::ReadLine(s, reading::kSectionLineRoom, line);
                results.push_back("l:" + Shown(line));
                break;
            case 'b':
                results.push_back("b:" + std::to_string(reading::ReadByte(s)));
                break;
            case 'e':
                results.push_back(std::string("e:") + (reading::AtEnd(s) ? "1" : "0"));
                break;
        }
    }
    return results;
}

// A stream that hands out `window` bytes of `bytes` per refill.
struct Windowed {
    std::string bytes;
    std::size_t next = 0;
    std::size_t window = 1;
} windowed;

bool RefillWindowed(reading::ByteStream& s) {
    const std::size_t n = std::min(windowed.window, windowed.bytes.size() - windowed.next);
    s.data = reinterpret_cast<const std::uint8_t*>(windowed.bytes.data()) + windowed.next;
    s.size = n;
    windowed.next += n;
    return n > 0;
}

TEST(ReadingRules, EveryCaseOverEveryWindowSize) {
    for (const ReadCase& c : Cases()) {
        for (const std::size_t window : {1, 2, 3, 5, 64, 1 << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", window " + std::to_string(window));
            windowed = Windowed{c.file, 0, window};
            reading::ByteStream s;
            s.refill = RefillWindowed;
            EXPECT_EQ(RunScript(s, c), c.expected);
        }
        SCOPED_TRACE(std::string(c.what) + ", in memory");
        reading::ByteStream s = reading::MemoryStream(c.file.data(), c.file.size());
        EXPECT_EQ(RunScript(s, c), c.expected);
    }
}

TEST(ReadingRules, CountWords) {
    struct Word {
        const char* word;
        reading::CountStatus status;
        int value;
    };
    using S = reading::CountStatus;
    // clang-format off
    const Word words[] = {
        {"0", S::Valid, 0},         {"+42", S::Valid, 42},       {"-3", S::Valid, -3},
        {"$1F", S::Valid, 31},      {"$1f", S::Valid, 31},       {"-$10", S::Valid, -16},
        {"32767", S::Valid, 32767}, {"$7FFF", S::Valid, 32767},  {"-32768", S::Valid, -32768},
        {"007", S::Valid, 7},
        {"32768", S::OutOfRange, 0}, {"$8000", S::OutOfRange, 0}, {"-32769", S::OutOfRange, 0},
        {"70000", S::OutOfRange, 0}, {"99999999999999999999", S::OutOfRange, 0},
        {"4x2", S::NotANumber, 0},   {"+", S::NotANumber, 0},     {"-", S::NotANumber, 0},
        {"$", S::NotANumber, 0},     {"+$", S::NotANumber, 0},    {"$G", S::NotANumber, 0},
        {"0x1F", S::NotANumber, 0},  {"$-5", S::NotANumber, 0},   {"1e3", S::NotANumber, 0},
        {"--1", S::NotANumber, 0},   {"12.", S::NotANumber, 0},
    };
    // clang-format on
    for (const Word& w : words) {
        SCOPED_TRACE(w.word);
        std::int16_t value = 0;
        EXPECT_EQ(reading::ParseCountWord(w.word, value), w.status);
        if (w.status == S::Valid) {
            EXPECT_EQ(value, w.value);
        }
    }
}

TEST(ReadingRules, LookupReportsWhereTheHeaderStarts) {
    const std::string file = "a\r\n1\r\nx\r\nbb\r\n0\r\n";
    reading::ByteStream s = reading::MemoryStream(file.data(), file.size());
    std::uint64_t start = 0;
    ASSERT_TRUE(reading::FindLine(s, "bb", &start));
    EXPECT_EQ(start, 9u);
    EXPECT_EQ(reading::StreamPosition(s), 13u);
}

using IssueFile = zuktest::ProgramTest;

// The magazine's reader, on zuk3.dat in the current directory of the emulated PC.
struct ReaderRun {
    std::string section;
    std::string script;
    std::vector<std::string> results;
};

void ReaderProgram(ReaderRun& run) {
    reading::Reader = {};
    reading::Reader.SectionName = run.section;
    run.results.push_back(reading::FindSection() ? "found" : "missing");
    for (const char op : run.script) {
        switch (op) {
            case 'c':
                run.results.push_back("c:" + std::to_string(reading::ReadSectionCount()));
                break;
            case 'l':
                run.results.push_back("l:" + Shown(reading::ReadSectionLine()));
                break;
            case 'b':
                run.results.push_back("b:" + std::to_string(reading::ReadSectionByte()));
                break;
            case 'e':
                run.results.push_back(std::string("e:") + (reading::IssueFileAtEnd() ? "1" : "0"));
                break;
            case 'x':
                reading::CloseIssueFile();
                break;
        }
    }
    reading::CloseIssueFile();
}

// Runs the reader over `script` and returns its results, "exit N" when the program ended with N.
std::vector<std::string> RunReader(const std::string& section, const std::string& script) {
    ReaderRun run{section, script, {}};
    const headless::Result result = headless::Run([&run] { ReaderProgram(run); }, {});
    if (result.code != 0) run.results.push_back("exit " + std::to_string(result.code));
    return run.results;
}

TEST_F(IssueFile, EveryCaseThroughTheMagazinesReader) {
    zuktest::TempIssueDir dir;
    for (const ReadCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        dir.Write("zuk3.dat", c.file);
        EXPECT_EQ(RunReader(c.section, c.script), c.expected);
    }
}

TEST_F(IssueFile, LongSectionsShowTheirFirst500Lines) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", "a\r\n600\r\nb\r\n$1F5\r\nc\r\n500\r\n");
    EXPECT_EQ(RunReader("a", "c"), (std::vector<std::string>{"found", "c:500"}));
    EXPECT_EQ(RunReader("b", "c"), (std::vector<std::string>{"found", "c:500"}));
    EXPECT_EQ(RunReader("c", "c"), (std::vector<std::string>{"found", "c:500"}));
}

TEST_F(IssueFile, AMissingSectionReadsAsTheEndOfTheFile) {
    zuktest::TempIssueDir dir;
    // The Ctrl-Z hides "s" and the bytes behind it: no read may deliver them.
    dir.Write("zuk3.dat",
              "x\r\n\x1a"
              "abc\r\ns\r\n1\r\ny\r\n");
    EXPECT_EQ(RunReader("s", "eclbe"),
              (std::vector<std::string>{"missing", "e:1", "c:0", "l:", "b:26", "e:1"}));
    reading::Reader.SectionName = "article.4";
    EXPECT_EQ(reading::MissingSectionMessage(),
              "The section article.4 is missing from the issue file.");
}

TEST_F(IssueFile, EachViewReopensTheFileFromItsStart) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", "a\r\n1\r\nfirst\r\nb\r\n1\r\nsecond\r\n");
    std::vector<std::string> results;
    const headless::Result result = headless::Run(
        [&] {
            reading::Reader = {};
            for (const char* name : {"b", "a", "b"}) {
                reading::Reader.SectionName = name;
                reading::FindSection();  // closes the file first when it is open
                reading::ReadSectionCount();
                results.push_back(reading::ReadSectionLine());
            }
            reading::CloseIssueFile();
        },
        {});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(results, (std::vector<std::string>{"second", "first", "second"}));
}

TEST_F(IssueFile, FailuresEndTheProgramWithTheirRunTimeError) {
    zuktest::TempIssueDir dir;
    // No data file: the start-up check reports it without ending the program ...
    int opened = -1;
    const headless::Result start = headless::Run(
        [&] {
            reading::Reader = {};
            opened = reading::OpenIssueFileAtStart();
        },
        {});
    EXPECT_EQ(start.code, 0);
    EXPECT_EQ(opened, 2);
    // ... while a view that cannot open it ends with error 2 and the report.
    EXPECT_EQ(RunReader("s", ""), (std::vector<std::string>{"exit 2"}));
    const std::vector<std::string> rows = headless::ScreenRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
        return row.find("Runtime error 2") != std::string::npos;
    }));
    // Reading or closing a file that is not open is error 103.
    dir.Write("zuk3.dat", "s\r\n1\r\nx\r\n");
    EXPECT_EQ(RunReader("s", "xl"), (std::vector<std::string>{"found", "exit 103"}));
}

TEST_F(IssueFile, ReadsAcrossTheBufferBoundary) {
    zuktest::TempIssueDir dir;
    // Filler lines up to the buffer's end, with the CR of a header as the buffer's last byte and
    // its LF as the next buffer's first; then a header that straddles the next boundary.
    const std::size_t size = reading::kIssueBufferBytes;
    std::string file;
    while (file.size() + 70 < size - 6) file += Repeat('f', 60) + "\r\n";
    file += Repeat('g', size - 6 - file.size() - 2) + "\r\n";
    file += "first\r\n";  // its CR is byte size-1, its LF byte size
    file += "1\r\nhello\r\n";
    while (file.size() + 70 < 2 * size - 4) file += Repeat('f', 60) + "\r\n";
    file += Repeat('g', 2 * size - 4 - file.size() - 2) + "\r\n";
    file += "second\r\n2\r\n\x1a\r\n";  // "second" runs over byte 2*size
    ASSERT_EQ(file.substr(size - 6, 7), "first\r\n");
    dir.Write("zuk3.dat", file);
    EXPECT_EQ(RunReader("first", "cl"), (std::vector<std::string>{"found", "c:1", "l:hello"}));
    EXPECT_EQ(RunReader("second", "clb"), (std::vector<std::string>{"found", "c:2", "l:", "b:26"}));
}

// A lookup through a file far too big to finish (4 GiB, mostly a hole, without one line end) ends
// with the program when a termination is requested from outside while it scans, as a signal
// handler requests it: the scan notices it at its next read of the reader's buffer.
TEST_F(IssueFile, ATerminationRequestEndsALookupOfAHugeFile) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", "");
    std::filesystem::resize_file(dir.path() + "/zuk3.dat", std::uintmax_t{4} << 30);
    std::atomic<bool> scanning{false};
    std::thread outside([&] {
        while (!scanning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::RequestTermination(SIGTERM);
    });
    static std::atomic<bool>* flag;
    flag = &scanning;
    platform::ResetMachine();
    const platform::ProgramResult result = platform::RunProgram([] {
        reading::Reader = {};
        reading::Reader.SectionName = "intro.zuk";
        *flag = true;
        reading::FindSection();
        ADD_FAILURE() << "the lookup went through 4 GiB before the request";
    });
    outside.join();
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(result.code, platform::SignalExitCode(SIGTERM));
}

}  // namespace
