// bench_hostile: what huge and hostile files cost the magazine's reader and zukpack.
//
//   bench_hostile [GIGABYTES]        (default 2; 0 runs only the zukpack part)
//
// 1. The ANSI show streaming a picture body of GIGABYTES (a hole in a sparse file, so it costs no
//    disk) into the console's ANSI driver, and into a redirected standard output (/dev/null).
// 2. FindSection through a data file of GIGABYTES that lacks the section.
// 3. zukpack on hostile inputs, each under a 3 GiB address-space limit: check on 20 MiB of CRs
//    (20 million empty lines) and on 60 MiB of one section repeated (4.8 million headers); build
//    from an index naming one 60 MiB file 40 times, and from an 18 MB index of 3 million lines.
//    Time, peak memory, lines printed and how it ended.
// Wall-clock seconds on the headless machine; the reader's host time is what a person waits.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/keyboard.h"
#include "reading/ansi_show.h"
#include "reading/issue_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A data file of `bytes`: `head`, then a hole of zeros up to the size.
void SparseFile(const fs::path& path, const std::string& head, std::uintmax_t bytes) {
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, bytes);
}

double ShowPicture(int stdoutFd) {
    platform::MachineConfig config;
    config.stdoutFd = stdoutFd;
    const auto start = Clock::now();
    headless::Run(
        [] {
            reading::Reader = {};
            reading::AnsiShow = {};
            reading::Reader.SectionName = "ansi.1";
            reading::AnsiShow.AnsiTerminator = 1;
            platform::PushKeystroke(platform::keys::Space);  // ends the marquee after a cycle
            reading::ShowAnsi();
        },
        {}, config);
    return Since(start);
}

double LookUpMissing() {
    const auto start = Clock::now();
    headless::Run(
        [] {
            reading::Reader = {};
            reading::Reader.SectionName = "article.9";
            reading::FindSection();
            reading::CloseIssueFile();
        },
        {});
    return Since(start);
}

// What one zukpack run cost and how it ended.
struct ToolRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system: what the machine's other load does not change
    double peakMegabytes = 0;
    long linesPrinted = 0;  // standard output and standard error together
    std::string ending;     // "exit N" or "signal N"
};

// Runs zukpack with `args` under a 3 GiB address-space limit, its output counted and dropped.
ToolRun RunZukpack(std::vector<std::string> args) {
    constexpr rlim_t kAddressSpace = rlim_t{3} << 30;
    args.insert(args.begin(), ZUKPACK_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return {};
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ToolRun run;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        run.linesPrinted += std::count(buffer, buffer + n, '\n');
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = Since(start);
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMegabytes = usage.ru_maxrss / 1024.0;
    run.ending = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status));
    return run;
}

void Report(const char* what, const ToolRun& run) {
    std::printf("zukpack %-38s %6.2f s (%5.2f s CPU), %5.0f MB peak, %7ld lines, %s\n", what,
                run.seconds, run.cpuSeconds, run.peakMegabytes, run.linesPrinted,
                run.ending.c_str());
}

// A file of `bytes` made of `piece` repeated.
void Repeated(const fs::path& path, const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    std::ofstream(path, std::ios::binary) << text;
}

void ZukpackOnHostileInputs(const fs::path& dir) {
    std::ofstream(dir / "crs.dat", std::ios::binary) << std::string(20u << 20, '\r');
    Report("check, 20 MiB of CRs:", RunZukpack({"check", (dir / "crs.dat").string()}));
    fs::remove(dir / "crs.dat");

    Repeated(dir / "sections.dat", "intro.zuk\r\n0\r\n", 60u << 20);
    Report("check, 60 MiB of one section repeated:",
           RunZukpack({"check", (dir / "sections.dat").string()}));
    fs::remove(dir / "sections.dat");

    const fs::path big = dir / "big";
    fs::create_directories(big);
    Repeated(big / "raw.bin", "0123456789abcdef", 60u << 20);
    std::string index;
    for (int i = 0; i < 40; ++i) index += "raw raw.bin\n";
    std::ofstream(big / "index.txt") << index;
    Report("build, one 60 MiB piece 40 times:",
           RunZukpack({"build", big.string(), (dir / "big.dat").string()}));
    fs::remove_all(big);

    const fs::path many = dir / "many";
    fs::create_directories(many);
    std::ofstream(many / "a.bin") << "x";
    Repeated(many / "index.txt", "raw a.bin\n", 18'000'000);
    Report("build, an index of 18 MB:",
           RunZukpack({"build", many.string(), (dir / "many.dat").string()}));
    fs::remove_all(many);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uintmax_t gigabytes = argc > 1 ? std::stoul(argv[1]) : 2;
    const std::uintmax_t bytes = gigabytes << 30;
    std::string pattern = (fs::temp_directory_path() / "zukhostile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    fs::current_path(dir);

    if (gigabytes > 0) {
        SparseFile(dir / "zuk3.dat", "ansi.1\r\n", bytes);
        const double toDriver = ShowPicture(-1);
        const int null = ::open("/dev/null", O_WRONLY);
        const double toFile = ShowPicture(null);
        ::close(null);
        std::printf("picture body of %ju GiB to the ANSI driver:   %7.2f s (%.0f MB/s)\n",
                    gigabytes, toDriver, bytes / toDriver / 1e6);
        std::printf("picture body of %ju GiB to redirected stdout: %7.2f s (%.0f MB/s)\n",
                    gigabytes, toFile, bytes / toFile / 1e6);

        SparseFile(dir / "zuk3.dat", "intro.zuk\r\n1\r\nhello\r\n", bytes);
        const double lookup = LookUpMissing();
        std::printf("lookup of a missing section in %ju GiB:        %7.2f s (%.0f MB/s)\n",
                    gigabytes, lookup, bytes / lookup / 1e6);
    }
    fs::remove(dir / "zuk3.dat");
    ZukpackOnHostileInputs(dir);

    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
