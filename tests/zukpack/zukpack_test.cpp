// zukpack: check finds each broken rule in a seeded file with its message; build reports what it
// cannot build; unpack then build gives back the same bytes, for its own files and foreign ones;
// the issue's index lists the sections the contents open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "reading/issue_format.h"
#include "tools/zukpack/check.h"
#include "tools/zukpack/layout.h"
#include "tools/zukpack/pack.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for the life of the object.
class TempDir {
  public:
    // mkdtemp rewrites the XXXXXX of the pattern in place, so the buffer then holds the created
    // folder's name; if it fails, path_ stays empty and the destructor removes nothing.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zukpack-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    // The error_code overload of remove_all is used so that a failed cleanup cannot throw out of a
    // destructor.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // Copying is deleted so that two objects can never remove the same folder twice.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path path() const { return path_; }
    // Parent folders are created first, so names such as "text/intro.zuk.txt" can be written in
    // one call; binary mode keeps "\r\n" and other control bytes exactly as given.
    void Write(const std::string& name, const std::string& bytes) const {
        const fs::path file = path() / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

  private:
    std::string path_;
};

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string, which
// RunZukpack relies on when the program wrote nothing.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages of `problems`, with `prefix` (a temporary folder) taken off the file names.
std::vector<std::string> Messages(const zukpack::ProblemList& problems,
                                  const std::string& prefix = "") {
    // Each problem is taken by value, so trimming its file name never alters the caller's list.
    std::vector<std::string> out;
    for (zukpack::Problem p : problems) {
        // rfind(prefix, 0) == 0 tests whether the name starts with the prefix; one byte more than
        // the prefix is erased to drop the separator too, so "<tmp>/out" becomes "out".
        if (!prefix.empty() && p.file.rfind(prefix, 0) == 0) p.file.erase(0, prefix.size() + 1);
        out.push_back(zukpack::FormatProblem(p));
    }
    return out;
}

// Four lines: the header, the count 2 and two text lines, all ended by CR LF, which is what the
// section offsets in IssueFile's comment count on.
std::string Text(const std::string& name) {
    return name + "\r\n2\r\nFirst line of " + name + ".\r\nSecond line.\r\n";
}

// Two lines: the header, then a body with escape sequences that ends in the section's terminator
// byte followed by CR LF.
std::string Ansi(const std::string& name, int terminator) {
    return name + "\r\n\x1b[1;33mPicture\x1b[0m" + static_cast<char>(terminator) + "\r\n";
}

// A data file with every section of the contents in their order: text sections of four lines
// (intro.zuk on line 1, notes.zuk on 5, ... program.rev on 97), then the pictures of two lines
// each (ansi.1 on 101, ansi.2 on 103, ... ansi.5 on 109). `changed` replaces whole sections
// ("" drops one); `appended` follows the last.
std::string IssueFile(const std::map<std::string, std::string>& changed = {},
                      const std::string& appended = "") {
    // Sections are written in the order of kIssueSections, so the line numbers in the expected
    // messages depend on that order and on Text and Ansi keeping their line counts.
    std::string file;
    for (const reading::IssueSection& s : reading::kIssueSections) {
        const std::string name(s.name);
        // A replacement of "" appends nothing, which drops the section and moves every later one
        // up.
        if (const auto it = changed.find(name); it != changed.end()) {
            file += it->second;
        } else {
            file += s.kind == reading::SectionKind::Text ? Text(name) : Ansi(name, s.terminator);
        }
    }
    return file + appended;
}

// Builds n numbered CR LF lines, for example to give program.rev 501 real lines behind a count of
// 501.
std::string Lines(int n) {
    std::string lines;
    for (int i = 1; i <= n; ++i) lines += "line " + std::to_string(i) + "\r\n";
    return lines;
}

// One row of the check table: `what` labels the case in the failure trace, `file` is the whole
// data file, and `expected` holds the formatted messages in the order the check reports them.
struct CheckCase {
    const char* what;
    std::string file;
    std::vector<std::string> expected;
};

TEST(ZukpackCheck, FindsEachBrokenRuleWithItsMessage) {
    const std::string hidden = "ansi.1, ansi.2, ansi.3, ansi.4, ansi.5";
    // A body whose first byte is its terminator is expected to pass, while a terminator after
    // other bytes ("A\x02B\x02") is an error.
    const std::vector<CheckCase> cases = {
        {"a whole file", IssueFile(), {}},
        {"a picture whose first byte is its terminator",
         IssueFile({{"ansi.2", "ansi.2\r\n\x02X\x02\r\n"}}),
         {}},
        {"a section missing",
         IssueFile({{"article.4", ""}}),
         {"f.dat: section article.4: missing"}},
        {"a section missing, its name a line of another",
         IssueFile(
             {{"article.4", ""}, {"article.1", "article.1\r\n3\r\nSee\r\narticle.4\r\nend\r\n"}}),
         {"f.dat:20: section article.4: missing: the magazine takes this line of another section "
          "for its header"}},
        {"a section shadowed by a line of an earlier one",
         IssueFile({{"article.1", "article.1\r\n3\r\nSee below.\r\narticle.2\r\nThe end.\r\n"}}),
         {"f.dat:20: section article.2: this line equals the name, so the magazine takes it for "
          "the header of the section on line 22"}},
        {"a second section of one name",
         IssueFile({}, "www.rev\r\n1\r\nagain\r\n"),
         {"f.dat:111: section www.rev: a second section of this name: the magazine only shows the "
          "first, on line 89"}},
        {"a Ctrl-Z in a text line, in front of later headers",
         IssueFile({{"program.rev",
                     "program.rev\r\n2\r\nA\x1a"
                     "B\r\nC\r\n"}}),
         {"f.dat:99: Ctrl-Z in front of the last header (ansi.5, line 109): no line after it can "
          "be read, so the magazine cannot find " +
          hidden}},
        {"a Ctrl-Z in an ANSI body in front of a header",
         IssueFile({{"ansi.4",
                     "ansi.4\r\nAB\x1a"
                     "CD\x04\r\n"}}),
         {"f.dat:108: Ctrl-Z in front of the last header (ansi.5, line 109): no line after it can "
          "be read, so the magazine cannot find ansi.5"}},
        {"a Ctrl-Z in the last picture is harmless",
         IssueFile({{"ansi.5",
                     "ansi.5\r\nAB\x1a"
                     "CD\x05\r\n"}}),
         {}},
        {"a Ctrl-Z in a text line of the last section",
         IssueFile({{"program.rev", ""}}, "program.rev\r\n2\r\nA\x1a\r\nB\r\n"),
         {"f.dat:109: section program.rev: text line holds a Ctrl-Z: no line after it can be "
          "read"}},
        {"an ANSI body holding its own terminator",
         IssueFile({{"ansi.2",
                     "ansi.2\r\nA\x02"
                     "B\x02\r\n"}}),
         {"f.dat:104: section ansi.2: ANSI body holds its own terminator byte 2: the picture stops "
          "here"}},
        {"an ANSI body without terminator before the next header",
         IssueFile({{"ansi.3", "ansi.3\r\nPicture\r\n"}}),
         {"f.dat:105: section ansi.3: ANSI body has no terminator byte 3 before the next header"}},
        {"an ANSI body without terminator at the end of the file",
         IssueFile({{"ansi.5", "ansi.5\r\nPicture"}}),
         {"f.dat:109: section ansi.5: ANSI body has no terminator byte 5 before the end of the "
          "file"}},
        {"an ANSI body whose terminator is not at its end",
         IssueFile({{"ansi.5", "ansi.5\r\nPic\x05ture\r\n"}}),
         {"f.dat:110: section ansi.5: ANSI body does not end with its terminator byte 5: the "
          "picture stops at this one"}},
        {"an empty ANSI body",
         IssueFile({{"ansi.3", "ansi.3\r\n"}}),
         {"f.dat:105: section ansi.3: empty ANSI body: it needs at least one byte before its "
          "terminator"}},
        {"a count that is not a number",
         IssueFile({{"article.5", "article.5\r\n4x2\r\nA\r\nB\r\n"}}),
         {"f.dat:34: section article.5: count \"4x2\" is not a number: the magazine stops with "
          "run-time error 106"}},
        {"a count outside 16 bits",
         IssueFile({{"article.5", "article.5\r\n70000\r\nA\r\nB\r\n"}}),
         {"f.dat:34: section article.5: count \"70000\" is outside -32768 to 32767: the magazine "
          "stops with run-time error 106"}},
        {"a negative count",
         IssueFile({{"article.5", "article.5\r\n-3\r\nA\r\nB\r\n"}}),
         {"f.dat:34: section article.5: count -3 is negative: the viewer shows nothing",
          "f.dat:35: warning: 2 lines outside any section: the magazine never shows them"}},
        {"a count above 500",
         IssueFile({{"program.rev", "program.rev\r\n501\r\n" + Lines(501)}}),
         {"f.dat:98: section program.rev: count 501 exceeds 500, the most lines the viewer holds"}},
        {"a count beyond the lines before the next header",
         IssueFile({{"article.6", "article.6\r\n5\r\nA\r\nB\r\n"}}),
         {"f.dat:38: section article.6: count 5 exceeds the 2 lines before the next header"}},
        {"a count beyond the end of the file",
         IssueFile({{"program.rev", ""}}, "program.rev\r\n3\r\nA\r\n"),
         {"f.dat:108: section program.rev: count 3 exceeds the 1 line before the end of the "
          "file"}},
        {"a count below the lines that follow",
         IssueFile({{"article.6", "article.6\r\n1\r\nA\r\nB\r\n"}}),
         {"f.dat:40: warning: 1 line outside any section: the magazine never shows them"}},
        {"no count: the next header stands in its place",
         IssueFile({{"article.3", "article.3\r\n"}}),
         {"f.dat:26: section article.3: no count: the magazine reads this header as the count and "
          "stops with run-time error 106"}},
        {"a text line over 64 characters",
         IssueFile({{"article.7", "article.7\r\n1\r\n" + std::string(65, 'x') + "\r\n"}}),
         {"f.dat:43: warning: section article.7: text line of 65 characters: the viewer shows the "
          "first 64"}},
        {"a text line holding a bare LF",
         IssueFile({{"article.7", "article.7\r\n1\r\na\nb\r\n"}}),
         {"f.dat:43: warning: section article.7: text line holds a bare LF, which ends no line: "
          "the viewer draws it as the glyph ◙"}},
        {"a text line holding a BS, a TAB and a BEL",
         IssueFile({{"article.7", "article.7\r\n1\r\nA\bB\tC\a\r\n"}}),
         {"f.dat:43: warning: section article.7: text line holds BEL, BS, TAB: the viewer draws "
          "them as the glyphs • ◘ ○"}},
        {"a picture ending inside an escape sequence",
         IssueFile({{"ansi.2",
                     "ansi.2\r\nPIC\x1b[1;3"
                     "\x02\r\n"}}),
         {"f.dat:104: section ansi.2: the picture ends inside the escape sequence \"\\x1B[1;3\": "
          "the console's driver waits for its end and takes the first bytes of the next picture "
          "shown for it"}},
        {"a picture ending on a lone ESC",
         IssueFile({{"ansi.5", "ansi.5\r\nPIC\x1b\x05\r\n"}}),
         {"f.dat:110: section ansi.5: the picture ends inside the escape sequence \"\\x1B\": the "
          "console's driver waits for its end and takes the first bytes of the next picture "
          "shown for it"}},
        {"a line of a picture that is a later section's header",
         IssueFile({{"ansi.1",
                     "ansi.1\r\nPIC\r\nansi.3\r\nMORE\x01"
                     "\r\n"}}),
         {"f.dat:103: section ansi.3: this line equals the name, so the magazine takes it for "
          "the header of the section on line 107"}},
        {"a line of a picture that is an earlier section's header is harmless",
         IssueFile({{"ansi.2",
                     "ansi.2\r\nPIC\r\nansi.1\r\nMORE\x02"
                     "\r\n"}}),
         {}},
        {"a header ended by a bare LF",
         IssueFile({{"article.8", "article.8\n2\r\nA\r\nB\r\n"}}),
         {"f.dat:45: section article.8: header ended by a bare LF, so the next line joins it: the "
          "magazine cannot find the section"}},
        {"a header with a trailing blank",
         IssueFile({{"iv.1", "iv.1 \r\n1\r\nA\r\n"}}),
         {"f.dat:53: section iv.1: header has trailing blanks: the magazine cannot find the "
          "section"}},
        {"a header with a leading blank",
         IssueFile({{"iv.2", "\tiv.2\r\n1\r\nA\r\n"}}),
         {"f.dat:57: section iv.2: header has leading blanks: the magazine cannot find the "
          "section"}},
        {"a header in other letter case",
         IssueFile({{"review.1", "Review.1\r\n1\r\nA\r\n"}}),
         {"f.dat:65: section review.1: header \"Review.1\" differs in letter case: the magazine "
          "cannot find the section"}},
        {"lines ended by bare LFs",
         "intro.zuk\n1\nHello\n",
         {"f.dat: lines end with a bare LF: the magazine needs CR LF line ends"}},
    };
    // SCOPED_TRACE adds the case's label to any failure inside the loop, so the loop still reports
    // which file broke the rule.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Messages(zukpack::CheckDataFile(c.file, "f.dat")), c.expected);
    }
}

// With no bytes at all, every section of the contents is reported missing, one problem for each,
// and in the contents' order, from intro.zuk to ansi.5.
TEST(ZukpackCheck, AnEmptyFileMissesEverySection) {
    const zukpack::ProblemList problems = zukpack::CheckDataFile("", "f.dat");
    ASSERT_EQ(problems.size(), reading::kIssueSections.size());
    EXPECT_EQ(zukpack::FormatProblem(problems.front()), "f.dat: section intro.zuk: missing");
    EXPECT_EQ(zukpack::FormatProblem(problems.back()), "f.dat: section ansi.5: missing");
}

// status stays -1 when the program cannot be started or does not exit normally, so a crash never
// looks like exit status 0 or 1.
struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs the zukpack program with `args`.
ProgramRun RunZukpack(const std::vector<std::string>& args, const TempDir& dir) {
    // Every run writes to the same output.txt in `dir`, truncated on open, so each ProgramRun
    // holds only its own run's output.
    const std::string outFile = (dir.path() / "output.txt").string();
    // ZUKPACK_PROGRAM becomes argv[0] and is also the path handed to posix_spawn, which does not
    // search PATH.
    std::vector<std::string> argStrings{ZUKPACK_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers, so they point into argStrings, which must live
    // until the spawn returns.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens output.txt as its standard output (descriptor 1), and the dup2 that follows
    // makes its standard error the same file, so messages from both arrive in order in one string.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ProgramRun run;
    pid_t pid = 0;
    // environ passes the test's own environment on; if the spawn fails, waitpid is skipped and
    // status keeps its -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // WEXITSTATUS is read only after WIFEXITED, since a process ended by a signal has no exit
        // code.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = ReadAll(outFile);
    return run;
}

// Expected statuses: 0 for a clean file and for one with only warnings, 1 for an error or a file
// that cannot be read, and 2 when the command has no file argument.
TEST(ZukpackProgram, ExitStatusFollowsTheWorstProblem) {
    TempDir dir;
    dir.Write("good.dat", IssueFile());
    dir.Write("warned.dat",
              IssueFile({{"article.7", "article.7\r\n1\r\n" + std::string(65, 'x') + "\r\n"}}));
    dir.Write("bad.dat", IssueFile({{"iv.3", ""}}));
    const std::string good = (dir.path() / "good.dat").string();
    const std::string warned = (dir.path() / "warned.dat").string();
    const std::string bad = (dir.path() / "bad.dat").string();
    EXPECT_EQ(RunZukpack({"check", good}, dir).status, 0);
    const ProgramRun warnedRun = RunZukpack({"check", warned}, dir);
    EXPECT_EQ(warnedRun.status, 0);
    EXPECT_NE(warnedRun.output.find(warned + ":43: warning: "), std::string::npos);
    const ProgramRun badRun = RunZukpack({"check", bad}, dir);
    EXPECT_EQ(badRun.status, 1);
    // The whole output is compared, so an error run must print only the one message line, with the
    // file name as given on the command line.
    EXPECT_EQ(badRun.output, bad + ": section iv.3: missing\n");
    EXPECT_EQ(RunZukpack({"check"}, dir).status, 2);
    EXPECT_EQ(RunZukpack({"check", (dir.path() / "none.dat").string()}, dir).status, 1);
}

// Every section of the contents as a source folder, with text that takes CP437's drawing
// characters and accents, an empty section, an empty line, and pictures holding CR LF and the
// other pictures' terminators.
void WriteIssueFolder(const TempDir& dir) {
    std::string index = "# a test issue\n\n";
    for (const reading::IssueSection& s : reading::kIssueSections) {
        const std::string name(s.name);
        if (s.kind == reading::SectionKind::Text) {
            index += "text  " + name + "  text/" + name + ".txt\n";
            dir.Write("text/" + name + ".txt",
                      name == "notes.zuk" ? "" : "══ " + name + " ══\nCafé ░▒▓ ½ ß\n\nlast line\n");
        } else {
            const int t = s.terminator;
            index += "ansi  " + name + "  ansi/" + name + ".ans  " + std::to_string(t) + "\n";
            std::string picture = "\x1b[2J\x1b[1;31m" + name + "\r\n";
            for (int other = 1; other <= 5; ++other) {
                if (other != t) picture += static_cast<char>(other);
            }
            dir.Write("ansi/" + name + ".ans", picture + "\x1b[0m\r\n");
        }
    }
    dir.Write("index.txt", index);
}

// A clean build must print nothing and write the output file; a build whose result fails the check
// must report both the problem and that the file was not written.
TEST(ZukpackProgram, BuildWritesNothingTheMagazineWouldMisread) {
    TempDir dir;
    WriteIssueFolder(dir);
    const std::string out = (dir.path() / "zuk3.dat").string();
    const ProgramRun good = RunZukpack({"build", dir.path().string(), out}, dir);
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_EQ(good.output, "");
    EXPECT_TRUE(fs::is_regular_file(out));

    // A picture that stops inside an escape sequence builds, but the check refuses the result.
    fs::remove(out);
    // The picture now ends inside "\x1b[1;3", which the build accepts as a source but the check of
    // the built bytes rejects.
    dir.Write("ansi/ansi.3.ans", "\x1b[2J\x1b[1;3");
    const ProgramRun bad = RunZukpack({"build", dir.path().string(), out}, dir);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find(": section ansi.3: the picture ends inside the escape sequence"),
              std::string::npos)
        << bad.output;
    EXPECT_NE(bad.output.find(out + ": not written: the magazine would misread it"),
              std::string::npos)
        << bad.output;
    // The output was removed before this build, so its absence shows the refused result was never
    // written.
    EXPECT_FALSE(fs::exists(out));
}

// Each path is refused by the check command before any content is read, with exit status 1 and a
// one-line reason.
TEST(ZukpackProgram, ReadsOnlyRegularFilesOfAtMostTheCap) {
    TempDir dir;
    const fs::path fifo = dir.path() / "fifo.dat";
    // A FIFO is used because opening one for reading would block until a writer appears, so the
    // refusal must come from the file's type and not from reading it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = dir.path() / "big.dat";
    std::ofstream(big).close();
    // One byte over kMaxFileBytes, which the expected message gives as 64 MiB.
    fs::resize_file(big, zukpack::kMaxFileBytes + 1);  // sparse: costs no disk
    // Writing folder/x creates "folder" as a non-empty directory to pass as the file to check.
    dir.Write("folder/x", "");
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {"/dev/zero", "is not a regular file (a device, FIFO or socket)"},
        {fifo.string(), "is not a regular file (a device, FIFO or socket)"},
        {(dir.path() / "folder").string(), "is a folder, not a file"},
        {big.string(), "is larger than 64 MiB, more than this tool reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ProgramRun run = RunZukpack({"check", c.path}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, c.path + ": cannot be read: " + c.why + "\n");
    }
}

// What is too large for the tool is refused with a message and exit status 1, never held in memory
// whole: past 1000 problems only their number is told; past 10000 section headers the check stops;
// an index of more than 1000 pieces, or pieces that add up to more than 64 MiB, are not built.
TEST(ZukpackProgram, RefusesWhatIsTooLargeWithAMessage) {
    // Each copy of "intro.zuk\r\n0\r\n" is 14 bytes, so substr(0, 1001 * 14) keeps exactly 1001
    // duplicate sections, each a second intro.zuk and so one problem.
    std::string duplicates;
    for (int i = 0; i < 1200; ++i) duplicates += "intro.zuk\r\n0\r\n";
    std::string headers;
    // kMaxLayoutSections headers on top of IssueFile's 30 sections give 10030 headers, so the
    // check passes the limit inside the appended part.
    for (std::size_t i = 0; i < zukpack::kMaxLayoutSections; ++i) headers += "intro.zuk\r\n0\r\n";
    std::string pieces;
    // The loop runs kMaxIndexEntries + 1 times, one line more than the index may hold, and every
    // line names the same one-byte a.bin.
    for (std::size_t i = 0; i <= zukpack::kMaxIndexEntries; ++i) pieces += "raw a.bin\n";
    // One row of the limits table: `files` are written into a fresh folder, and `lines` counts the
    // newline-ended lines the output must have after the folder prefix is removed.
    struct Case {
        const char* what;
        std::string command;  // check f.dat, or build the folder into out.dat
        std::map<std::string, std::string> files;
        std::string shown;         // a line of the output
        std::size_t lines;         // lines of output
        std::size_t bigBytes = 0;  // the size of big.bin (sparse), when there is one
    };
    // 1200 problems print 1000 messages and one summary line, 1001 lines, with 200 left untold;
    // 1001 problems give the same line count with 1 untold.
    const Case cases[] = {
        {"1200 problems",
         "check",
         {{"f.dat", IssueFile({}, duplicates)}},
         "zukpack: 200 more problems not shown (the first 1000 are above)",
         1001},
        {"1001 problems",
         "check",
         {{"f.dat", IssueFile({}, duplicates.substr(0, 1001 * 14))}},
         "zukpack: 1 more problem not shown (the first 1000 are above)",
         1001},
        // The 30 sections take lines 1 to 110, and the 10001st header is on line 111 + 2 * 9970.
        {"10030 section headers",
         "check",
         {{"f.dat", IssueFile({}, headers)}},
         "f.dat:20051: more than 10000 section headers, more than this tool checks (the issue has "
         "30): the check stops here",
         1001},
        {"1001 pieces",
         "build",
         {{"index.txt", pieces}, {"a.bin", "x"}},
         "index.txt:1001: more than 1000 pieces, more than this tool builds (the issue has 30 "
         "sections)",
         1},
        {"two pieces of 40 MiB",
         "build",
         {{"index.txt", "raw big.bin\nraw big.bin\n"}, {"big.bin", ""}},
         "index.txt:2: the data file grows past 64 MiB with this piece, more than this tool builds",
         1,
         40u << 20},
        // The sources add up to exactly 64 MiB; the text's header, count and a CR a line take
        // the file past.
        {"a text that grows past 64 MiB as it is built",
         "build",
         {{"index.txt", "raw big.bin\ntext intro.zuk a.txt\n"},
          {"big.bin", ""},
          {"a.txt", std::string(100, '\n')}},
         "index.txt:2: the data file grows past 64 MiB with this piece, more than this tool builds",
         1,
         zukpack::kMaxFileBytes - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A fresh TempDir per case keeps one case's files and output from being seen by the next.
        for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
        // resize_file makes big.bin sparse at the given size, so its length counts against the
        // limit without real data on disk.
        if (c.bigBytes > 0) fs::resize_file(dir.path() / "big.bin", c.bigBytes);
        const std::string prefix = dir.path().string() + "/";
        const ProgramRun run =
            c.command == "check"
                ? RunZukpack({"check", prefix + "f.dat"}, dir)
                : RunZukpack({"build", dir.path().string(), prefix + "out.dat"}, dir);
        EXPECT_EQ(run.status, 1);
        std::string output = run.output;
        // Every occurrence of the folder prefix is erased, not just the first, so the messages can
        // be compared whatever temporary name the folder got.
        for (std::size_t at; (at = output.find(prefix)) != std::string::npos;)
            output.erase(at, prefix.size());
        const std::size_t lines =
            static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
        EXPECT_EQ(lines, c.lines);
        EXPECT_NE(output.find(c.shown + "\n"), std::string::npos) << output.substr(0, 2000);
        // Every case must fail without leaving out.dat, which also holds for the check cases that
        // never name it.
        EXPECT_FALSE(fs::exists(dir.path() / "out.dat"));
    }
}

// The build must write its bytes to a temporary file and then put it in place of the link, instead
// of opening the link and writing through it to victim.txt.
TEST(ZukpackProgram, WritesThroughAPrivateTemporaryFileAndReplacesALink) {
    TempDir dir;
    WriteIssueFolder(dir);
    // A link where the output goes: the build replaces the link, its target stays as it was.
    dir.Write("victim.txt", "keep");
    const fs::path out = dir.path() / "zuk3.dat";
    fs::create_symlink(dir.path() / "victim.txt", out);
    const ProgramRun run = RunZukpack({"build", dir.path().string(), out.string()}, dir);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadAll(dir.path() / "victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(out));
    // The first 11 bytes are "intro.zuk\r\n", the header of the first section, showing the built
    // issue landed at `out`.
    EXPECT_EQ(ReadAll(out).substr(0, 11), "intro.zuk\r\n");
    // Nothing else is left behind in the folder.
    std::size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        temporaries += entry.path().filename().string().rfind(".zuk3.dat.", 0) == 0;
    EXPECT_EQ(temporaries, 0u);
}

// Builds the source folder, checks the result finds nothing, unpacks it into "out", compares each
// unpacked source with the one written, then builds "out" and expects the very same bytes.
TEST(ZukpackRoundTrip, BuildUnpackBuildGivesTheSameBytes) {
    TempDir dir;
    WriteIssueFolder(dir);
    zukpack::ProblemList problems;
    std::string first;
    ASSERT_TRUE(zukpack::BuildIssue(dir.path(), first, problems))
        << ::testing::PrintToString(Messages(problems));
    EXPECT_EQ(Messages(zukpack::CheckDataFile(first, "f.dat")), std::vector<std::string>{});

    std::string summary;
    ASSERT_TRUE(zukpack::UnpackIssue(first, "f.dat", dir.path() / "out", problems, summary));
    // The counts match the contents: 25 text sections and 5 ANSI sections, with no raw pieces
    // since the built file has no stray bytes.
    EXPECT_EQ(summary, "f.dat: 25 text sections, 5 ANSI sections, 0 raw pieces unpacked into " +
                           (dir.path() / "out").string());
    for (const reading::IssueSection& s : reading::kIssueSections) {
        const std::string source = s.kind == reading::SectionKind::Text
                                       ? "text/" + std::string(s.name) + ".txt"
                                       : "ansi/" + std::string(s.name) + ".ans";
        EXPECT_EQ(ReadAll(dir.path() / "out" / source), ReadAll(dir.path() / source)) << source;
    }
    std::string second;
    ASSERT_TRUE(zukpack::BuildIssue(dir.path() / "out", second, problems));
    EXPECT_EQ(second, first);
}

// Each file here is not one the build would write: odd count lines, stray bytes, a bare-CR header,
// missing line ends. Unpacking must record enough in the index (count= and end= options, raw
// pieces) for the build to give every byte back.
TEST(ZukpackRoundTrip, ForeignFilesComeBackByteForByte) {
    struct Foreign {
        const char* what;
        std::string file;
        std::vector<std::string> indexLines;  // lines the unpacked index must hold
    };
    std::string everyByte;
    // Every byte except reading::kCarriageReturn and reading::kEndOfText goes into a single text
    // line, 254 bytes including LF and Ctrl-Z, to show text lines keep any other byte.
    for (int b = 0; b < 256; ++b) {
        if (b != reading::kCarriageReturn && b != reading::kEndOfText)
            everyByte += static_cast<char>(b);
    }
    // Index lines show how bytes other than printable ASCII, and spaces, are kept: as \xHH
    // escapes, so count=\x0D\x0A2\x0D\x0A restores notes.zuk's blank line before its count.
    const std::vector<Foreign> files = {
        {"odd count lines, every byte in a text line, odd picture ends",
         "intro.zuk\r\n  3 lines follow\r\n" + everyByte +
             "\r\nA\nB\r\n\r\n"
             "notes.zuk\r\n\r\n2\r\nX\r\nY\r\n"
             "ansi.1\r\nART\x01\r\n"
             "ansi.3\r\nPIC\x03",
         {"text  intro.zuk    text/intro.zuk.txt  count=\\x20\\x203\\x20lines\\x20follow\\x0D\\x0A",
          "text  notes.zuk    text/notes.zuk.txt  count=\\x0D\\x0A2\\x0D\\x0A",
          "ansi  ansi.1       ansi/ansi.1.ans  1", "ansi  ansi.3       ansi/ansi.3.ans  3  end="}},
        {"stray lines, a bare-CR header, a picture holding its terminator, no final line end",
         "junk\r\n\x1a\r\n"
         "credits.zuk\r2\r\nX\r\nY\r\n"
         "ansi.2\r\nA\x02"
         "B\x02\r\n"
         "contact.zuk\r\n1\r\nX\r\n"
         "iv.1\r\n5\r\nA\r\n"
         "article.1\r\n1\r\nno line end",
         {"raw   raw/01.bin", "text  contact.zuk  text/contact.zuk.txt",
          "text  iv.1         text/iv.1.txt  count=5\\x0D\\x0A", "raw   raw/02.bin"}},
        {"lines ended by bare LFs", "intro.zuk\n1\nHello\n", {"raw   raw/01.bin"}},
    };
    // The index is checked line by line with find, so other lines may come in any order; the round
    // trip is then checked by comparing the rebuilt bytes with the foreign file.
    for (const Foreign& f : files) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        zukpack::ProblemList problems;
        std::string summary;
        ASSERT_TRUE(zukpack::UnpackIssue(f.file, "f.dat", dir.path() / "out", problems, summary));
        const std::string index = ReadAll(dir.path() / "out" / "index.txt");
        for (const std::string& line : f.indexLines) {
            EXPECT_NE(index.find(line + "\n"), std::string::npos) << line << "\nin\n" << index;
        }
        std::string rebuilt;
        ASSERT_TRUE(zukpack::BuildIssue(dir.path() / "out", rebuilt, problems))
            << ::testing::PrintToString(Messages(problems));
        EXPECT_EQ(rebuilt, f.file);
    }
}

// Unpacking into a folder that already holds a file must fail, report exactly one problem, and
// leave that file's bytes as they were.
TEST(ZukpackRoundTrip, UnpackLeavesAFolderWithContentsAlone) {
    TempDir dir;
    dir.Write("out/keep.txt", "mine");
    zukpack::ProblemList problems;
    std::string summary;
    EXPECT_FALSE(zukpack::UnpackIssue(IssueFile(), "f.dat", dir.path() / "out", problems, summary));
    // Passing the test folder as prefix turns the reported "<tmp>/out" into "out".
    EXPECT_EQ(Messages(problems, dir.path().string()),
              std::vector<std::string>{"out: exists and is not an empty folder: unpack writes "
                                       "only into a new or empty one"});
    EXPECT_EQ(ReadAll(dir.path() / "out" / "keep.txt"), "mine");
}

// One row of the build table: builds says whether BuildIssue must succeed, false by default, true
// only where every expected message is a warning.
struct BuildCase {
    const char* what;
    std::string index;
    std::map<std::string, std::string> files;
    std::vector<std::string> expected;
    bool builds = false;
};

// Each case writes index.txt and its sources into a fresh folder and builds it; messages name
// files relative to that folder, and line numbers are lines of the index or of the source.
TEST(ZukpackBuild, ReportsWhatCannotBeBuilt) {
    // The picture cases show a terminator is refused only where it would end the picture early: in
    // "\x01ab\x01" that is offset 3, the last byte, since the build adds the terminator after the
    // source.
    const std::vector<BuildCase> cases = {
        {"a character without a CP437 form",
         "text intro.zuk a.txt\n",
         {{"a.txt", "ok\ncost: 5 €\n"}},
         {"a.txt:2: character U+20AC has no CP437 form"}},
        {"a tab",
         "text intro.zuk a.txt\n",
         {{"a.txt", "a\tb\n"}},
         {"a.txt:1: character U+0009 has no CP437 form"}},
        {"a character that is Ctrl-Z in CP437",
         "text intro.zuk a.txt\n",
         {{"a.txt", "go → there\n"}},
         {"a.txt:1: character U+2192 is byte 26, Ctrl-Z, after which no line can be read"}},
        {"a character that is CR in CP437",
         "text intro.zuk a.txt\n",
         {{"a.txt", "la ♪\n"}},
         {"a.txt:1: character U+266A is byte 13, CR, which would end the line"}},
        {"bytes that are not UTF-8",
         "text intro.zuk a.txt\n",
         {{"a.txt", "x\n\xff\n"}},
         {"a.txt:2: not valid UTF-8"}},
        {"more lines than the viewer holds",
         "text intro.zuk a.txt\n",
         {{"a.txt", std::string(501, '\n')}},
         {"a.txt: 501 lines: the viewer holds 500"}},
        {"a line over 64 characters",
         "text intro.zuk a.txt\n",
         {{"a.txt", std::string(65, 'x')}},
         {"a.txt:1: warning: line of 65 characters: the viewer shows the first 64"},
         true},
        {"a picture holding its terminator",
         "ansi ansi.1 p.ans 1\n",
         {{"p.ans",
           "\x01"
           "ab\x01"}},
         {"p.ans: byte 1 at offset 3 is the terminator and would end the picture there"}},
        {"an empty picture",
         "ansi ansi.1 p.ans 1\n",
         {{"p.ans", ""}},
         {"p.ans: empty picture: an ANSI section needs at least one byte"}},
        {"a missing source",
         "text intro.zuk none.txt\n",
         {},
         {"none.txt: cannot be read: No such file or directory"}},
        {"a source outside the folder",
         "text intro.zuk ../a.txt\n",
         {},
         {"index.txt:1: source \"../a.txt\" must be a path inside the folder"}},
        {"a terminator out of range",
         "ansi ansi.1 p.ans 7\n",
         {{"p.ans", "x"}},
         {"index.txt:1: terminator \"7\" must be 1 to 5"}},
        {"a terminator other than the contents'",
         "ansi ansi.1 p.ans 2\n",
         {{"p.ans", "x"}},
         {"index.txt:1: section ansi.1 ends with byte 1 in the contents"}},
        {"a picture listed as text",
         "text ansi.1 a.txt\n",
         {{"a.txt", "x"}},
         {"index.txt:1: section ansi.1 is an ANSI section in the contents"}},
        {"a section listed twice",
         "text intro.zuk a.txt\n# again\ntext intro.zuk a.txt\n",
         {{"a.txt", "x"}},
         {"index.txt:3: section intro.zuk is listed again (first on line 1): the magazine only "
          "finds the first"}},
        {"an unknown kind",
         "picture ansi.1 p.ans 1\n",
         {},
         {"index.txt:1: unknown kind \"picture\": a line starts with text, ansi or raw"}},
        {"a malformed option",
         "text intro.zuk a.txt count=\\x4\n",
         {{"a.txt", "x"}},
         {"index.txt:1: malformed value in \"count=\\x4\": bytes other than printable ASCII are "
          "\\xHH"}},
        {"a name the contents do not open",
         "text extra a.txt\n",
         {{"a.txt", "x"}},
         {"index.txt:1: warning: section extra is not one the contents open"},
         true},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("index.txt", c.index);
        for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
        zukpack::ProblemList problems;
        std::string out;
        // The problem list is checked whether or not the build succeeds, so warnings in a
        // successful build are part of the expected output too.
        EXPECT_EQ(zukpack::BuildIssue(dir.path(), out, problems), c.builds);
        EXPECT_EQ(Messages(problems, dir.path().string()), c.expected);
    }
}

// The index and the sources are read from inside the source folder: a link in it, to a file or
// a folder anywhere (here a private file beside the folder), is refused with a message naming it.
TEST(ZukpackBuild, FollowsNoLinkInTheSourceFolder) {
    // private/key sits next to the source folder, and each link points into it, so reading through
    // a link would read bytes from outside the folder.
    TempDir dir;
    dir.Write("private/key", "PRIVATE KEY");
    const fs::path src = dir.path() / "src";
    const std::string refused =
        "a symbolic link: files are read from inside the folder, never through a link";
    const struct {
        const char* what;
        std::string index;  // written unless it is the link
        std::string link;   // made in the source folder, to `target`
        fs::path target;
        std::string message;
    } cases[] = {
        {"a source that is a link to a file", "text intro.zuk key.txt\n", "key.txt",
         dir.path() / "private" / "key", "src/key.txt: cannot be read: is " + refused},
        {"a source in a linked folder", "text intro.zuk sub/key\n", "sub", dir.path() / "private",
         "src/sub/key: cannot be read: its folder " + (src / "sub").string() + " is " + refused},
        {"an index that is a link", "", "index.txt", dir.path() / "private" / "key",
         "src/index.txt: cannot be read: is " + refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The source folder is rebuilt for each case so that an earlier case's link or index
        // cannot affect the next.
        fs::remove_all(src);
        fs::create_directory(src);
        // The index is not written in the case where index.txt is itself the link, since Write
        // would then write through the link into the private file.
        if (!c.index.empty()) dir.Write("src/index.txt", c.index);
        // The link is made after the index, so in the linked-folder case the index exists and the
        // refusal has to come from the folder named in its source path.
        fs::create_symlink(c.target, src / c.link);
        zukpack::ProblemList problems;
        std::string out;
        EXPECT_FALSE(zukpack::BuildIssue(src, out, problems));
        EXPECT_EQ(Messages(problems, dir.path().string()), std::vector<std::string>{c.message});
    }
}

// The expected bytes show the encoding: é becomes 0x82 and ░ becomes 0xB0 in CP437, the source's
// "\r\n" and "\n" each end one line, "end" gets a CR LF though the source has no final line end,
// and the count is 3.
TEST(ZukpackBuild, WritesTheSectionsAsTheMagazineReadsThem) {
    TempDir dir;
    dir.Write("index.txt",
              "text intro.zuk a.txt\nansi ansi.2 p.ans 2\ntext notes.zuk b.txt "
              "count=\\x20\\x207\\x0D\\x0A\n");
    dir.Write("a.txt", "Caf\xC3\xA9 \xE2\x96\x91\r\n\nend");
    // The picture's bytes are copied as they are, the terminator byte 2 is added after them, then
    // CR LF: the leading \x02 is kept and not read as an early end.
    dir.Write("p.ans", "\x02\x1b[0m\r\n");
    dir.Write("b.txt", "x\n");
    zukpack::ProblemList problems;
    std::string out;
    ASSERT_TRUE(zukpack::BuildIssue(dir.path(), out, problems));
    // notes.zuk's count= option, "  7" and CR LF, replaces the count the build would work out (1),
    // showing the option's bytes are written as given.
    EXPECT_EQ(out,
              "intro.zuk\r\n3\r\nCaf\x82 \xB0\r\n\r\nend\r\n"
              "ansi.2\r\n\x02\x1b[0m\r\n\x02\r\n"
              "notes.zuk\r\n  7\r\nx\r\n");
}

// The issue's own index lists exactly the sections the contents open, each with its kind and
// terminator byte. (The menus are checked against the same list when they compile, and the
// picture generator reads its section names from this index.)
TEST(IssueIndex, ListsTheSectionsTheContentsOpen) {
    // ZUK_SOURCE_DIR locates the repository's own issue folder, so this test reads the real index
    // and not a temporary one.
    const fs::path indexPath = fs::path(ZUK_SOURCE_DIR) / "issue" / "index.txt";
    std::vector<zukpack::IndexEntry> entries;
    zukpack::ProblemList problems;
    ASSERT_TRUE(zukpack::ParseIndex(ReadAll(indexPath), indexPath.string(), entries, problems))
        << ::testing::PrintToString(Messages(problems));
    // Text sections are described without their terminator, so only ANSI sections must agree on
    // the terminator byte.
    const auto describe = [](bool ansi, int terminator) {
        return ansi ? "ansi, ends with " + std::to_string(terminator) : std::string("text");
    };
    std::map<std::string, std::string> listed;
    for (const zukpack::IndexEntry& entry : entries) {
        // Raw pieces name no section, so they are left out of the comparison.
        if (entry.kind == zukpack::IndexEntry::Kind::Raw) continue;
        listed[entry.name] =
            describe(entry.kind == zukpack::IndexEntry::Kind::Ansi, entry.terminator);
    }
    std::map<std::string, std::string> contents;
    for (const reading::IssueSection& s : reading::kIssueSections) {
        contents[std::string(s.name)] =
            describe(s.kind == reading::SectionKind::Ansi, s.terminator);
    }
    // Comparing the two maps fails on a section missing from either side as well as on a different
    // kind or terminator.
    EXPECT_EQ(listed, contents);
}

}  // namespace
