// zukpack: builds, unpacks and checks the issue data file zuk3.dat.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zukpack/check.h"
#include "tools/zukpack/pack.h"

namespace {

constexpr const char* kUsage =
    "usage: zukpack build SRC_DIR OUT_FILE    build a data file from SRC_DIR/index.txt, check it\n"
    "                                         and write it unless the check finds errors\n"
    "       zukpack unpack DATA_FILE OUT_DIR  write the sources of a data file (OUT_DIR new or "
    "empty)\n"
    "       zukpack check DATA_FILE           report every problem of a data file\n"
    "Problems read FILE[:LINE]: ...; LINE counts lines as the magazine does, ended by CR.\n"
    "Exit status: 0 done (warnings allowed), 1 errors, 2 wrong usage.\n";

void Print(std::FILE* to, const std::vector<zukpack::Problem>& problems) {
    for (const zukpack::Problem& p : problems)
        std::fprintf(to, "%s\n", zukpack::FormatProblem(p).c_str());
}

// Builds the file, then reads it as the magazine will: a file with errors is not written.
int Build(const std::string& sourceDir, const std::string& outFile) {
    std::vector<zukpack::Problem> problems;
    std::string bytes;
    bool ok = zukpack::BuildIssue(sourceDir, bytes, problems);
    if (ok) {
        for (zukpack::Problem& p : zukpack::CheckDataFile(bytes, outFile))
            problems.push_back(std::move(p));
        ok = !zukpack::HasError(problems);
        if (!ok) {
            problems.push_back({true, outFile, 0, "",
                                "not written: the magazine would misread it (lines above count "
                                "in the file as built)"});
        }
    }
    ok = ok && zukpack::WriteFileBytes(outFile, bytes, problems);
    Print(stderr, problems);
    return ok ? 0 : 1;
}

int Unpack(const std::string& dataFile, const std::string& outDir) {
    std::vector<zukpack::Problem> problems;
    std::string bytes;
    std::string summary;
    const bool ok = zukpack::ReadFileBytes(dataFile, bytes, problems) &&
                    zukpack::UnpackIssue(bytes, dataFile, outDir, problems, summary);
    Print(stderr, problems);
    if (ok) std::printf("%s\n", summary.c_str());
    return ok ? 0 : 1;
}

int Check(const std::string& dataFile) {
    std::vector<zukpack::Problem> problems;
    std::string bytes;
    if (zukpack::ReadFileBytes(dataFile, bytes, problems)) {
        problems = zukpack::CheckDataFile(bytes, dataFile);
    }
    Print(stdout, problems);
    return zukpack::HasError(problems) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    if (args.size() == 3 && args[0] == "unpack") return Unpack(args[1], args[2]);
    if (args.size() == 2 && args[0] == "check") return Check(args[1]);
    std::fputs(kUsage, stderr);
    return 2;
}
