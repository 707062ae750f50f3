// zukpack: builds, unpacks and checks the issue data file zuk3.dat.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/files.h"
#include "tools/zukpack/check.h"
#include "tools/zukpack/layout.h"
#include "tools/zukpack/pack.h"

namespace {

// The usage text, with the tool's limits.
std::string Usage() {
    // Built at run time rather than as a literal so that the limits quoted come from the same
    // constants the tool enforces, and the text follows any change to them.
    return "usage: zukpack build SRC_DIR OUT_FILE    build a data file from SRC_DIR/index.txt, "
           "check it\n"
           "                                         and write it unless the check finds errors\n"
           "       zukpack unpack DATA_FILE OUT_DIR  write the sources of a data file (OUT_DIR new "
           "or empty)\n"
           "       zukpack check DATA_FILE           report every problem of a data file\n"
           "Problems read FILE[:LINE]: ...; LINE counts lines as the magazine does, ended by CR.\n"
           "Past " +
           std::to_string(zukpack::kMaxProblems) +
           " problems only their number is printed. Refused as too large: a file over " +
           tools::SizeText(zukpack::kMaxFileBytes) + "\n(read or built), an index of over " +
           std::to_string(zukpack::kMaxIndexEntries) + " pieces, over " +
           std::to_string(zukpack::kMaxLayoutSections) +
           " section headers.\n"
           "Exit status: 0 done (warnings allowed), 1 errors, 2 wrong usage.\n";
}

// Prints each kept problem on its own line, then one line with the count of problems the list
// stopped keeping, so a flood of problems still ends with its size.
void Print(std::FILE* to, const zukpack::ProblemList& problems) {
    for (const zukpack::Problem& p : problems)
        std::fprintf(to, "%s\n", zukpack::FormatProblem(p).c_str());
    if (problems.notKept() > 0) {
        std::fprintf(to, "zukpack: %zu more problem%s not shown (the first %zu are above)\n",
                     problems.notKept(), problems.notKept() == 1 ? "" : "s", zukpack::kMaxProblems);
    }
}

// Builds the file, then reads it as the magazine will: a file with errors is not written.
int Build(const std::string& sourceDir, const std::string& outFile) {
    // Problems from building, checking and writing all gather here and are printed once, on
    // stderr, whether or not the build succeeds.
    zukpack::ProblemList problems;
    std::string bytes;
    bool ok = zukpack::BuildIssue(sourceDir, bytes, problems);
    if (ok) {
        // The check runs only on bytes that were fully built, and reads them exactly as they would
        // be written, so its line numbers refer to the file as built.
        problems.Append(zukpack::CheckDataFile(bytes, outFile));
        ok = !zukpack::HasError(problems);
        if (!ok) {
            problems.push_back({true, outFile, 0, "",
                                "not written: the magazine would misread it (lines above count "
                                "in the file as built)"});
        }
    }
    // Writing is skipped after any build or check error, so an earlier good file at `outFile`
    // stays as it was.
    ok = ok && zukpack::WriteFileBytes(outFile, bytes, problems);
    Print(stderr, problems);
    return ok ? 0 : 1;
}

int Unpack(const std::string& dataFile, const std::string& outDir) {
    zukpack::ProblemList problems;
    std::string bytes;
    std::string summary;
    const bool ok = zukpack::ReadFileBytes(dataFile, bytes, problems) &&
                    zukpack::UnpackIssue(bytes, dataFile, outDir, problems, summary);
    Print(stderr, problems);
    if (ok) std::printf("%s\n", summary.c_str());
    return ok ? 0 : 1;
}

// The report is the command's output, so it goes to stdout, unlike build and unpack, which use
// stderr.
int Check(const std::string& dataFile) {
    zukpack::ProblemList problems;
    std::string bytes;
    if (zukpack::ReadFileBytes(dataFile, bytes, problems)) {
        // Plain assignment loses nothing: ReadFileBytes adds a problem only when the read fails,
        // and then this line is not reached.
        problems = zukpack::CheckDataFile(bytes, dataFile);
    }
    Print(stdout, problems);
    // A read failure is pushed as an error, so an unreadable file also exits with 1.
    return zukpack::HasError(problems) ? 1 : 0;
}

}  // namespace

// Each command needs its exact argument count; any other call, including a known command with too
// few or too many arguments, prints the usage and exits with 2.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    if (args.size() == 3 && args[0] == "unpack") return Unpack(args[1], args[2]);
    if (args.size() == 2 && args[0] == "check") return Check(args[1]);
    std::fputs(Usage().c_str(), stderr);
    return 2;
}
