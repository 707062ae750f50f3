// bench_hostile: what huge and hostile files cost the magazine's reader and zukpack.
//
//   bench_hostile [GIGABYTES]        (default 2)
//
// 1. The ANSI show streaming a picture body of GIGABYTES (a hole in a sparse file, so it costs no
//    disk) into the console's ANSI driver, and into a redirected standard output (/dev/null).
// 2. FindSection through a data file of GIGABYTES that lacks the section.
// 3. zukpack check on a file of 20 MiB of CRs (20 million empty lines): time and peak memory.
// Wall-clock seconds on the headless machine; the reader's host time is what a person waits.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

// Runs zukpack check on `file`: seconds, and the peak resident memory in MB.
std::pair<double, double> CheckWithZukpack(const fs::path& file) {
    std::string program = ZUKPACK_PROGRAM, command = "check", path = file.string();
    char* argv[] = {program.data(), command.data(), path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) return {-1, -1};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    return {Since(start), usage.ru_maxrss / 1024.0};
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

    SparseFile(dir / "zuk3.dat", "ansi.1\r\n", bytes);
    const double toDriver = ShowPicture(-1);
    const int null = ::open("/dev/null", O_WRONLY);
    const double toFile = ShowPicture(null);
    ::close(null);
    std::printf("picture body of %ju GiB to the ANSI driver:   %7.2f s (%.0f MB/s)\n", gigabytes,
                toDriver, bytes / toDriver / 1e6);
    std::printf("picture body of %ju GiB to redirected stdout: %7.2f s (%.0f MB/s)\n", gigabytes,
                toFile, bytes / toFile / 1e6);

    SparseFile(dir / "zuk3.dat", "intro.zuk\r\n1\r\nhello\r\n", bytes);
    const double lookup = LookUpMissing();
    std::printf("lookup of a missing section in %ju GiB:        %7.2f s (%.0f MB/s)\n", gigabytes,
                lookup, bytes / lookup / 1e6);

    std::ofstream(dir / "crs.dat", std::ios::binary) << std::string(20u << 20, '\r');
    const auto [seconds, megabytes] = CheckWithZukpack(dir / "crs.dat");
    std::printf("zukpack check, 20 MiB of CRs:                   %7.2f s, %.0f MB peak\n", seconds,
                megabytes);

    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
