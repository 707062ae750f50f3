// bench_findsection: how long the magazine's FindSection takes to reach a section at the end of
// a 100 MB data file, next to `grep -n -m1 -x` finding the same header line in the same file.
//
//   bench_findsection [MEGABYTES]
//
// Writes a data file of text sections (lines of 20 to 64 characters, CR LF) into a temporary
// folder, reads it once so both contenders start from the page cache, then times each seven
// times, alternating, and prints the median and best wall-clock times and their ratio. grep runs
// with LC_ALL=C and its pattern ends with the CR that a CR LF line keeps for grep. The file is
// removed at the end.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "reading/issue_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr const char* kTarget = "program.rev";

// A data file of about `bytes` bytes whose last section is kTarget.
std::string MakeDataFile(std::size_t bytes) {
    static const char* const kWords[] = {"the",   "scene",   "ansi",   "board",  "modem", "pack",
                                         "group", "release", "artist", "colour", "block", "shade",
                                         "issue", "letter",  "baud",   "night"};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::string file;
    file.reserve(bytes + 4096);
    for (int section = 1; file.size() < bytes; ++section) {
        file += "section." + std::to_string(section) + "\r\n400\r\n";
        for (int line = 0; line < 400; ++line) {
            const std::size_t length = 20 + next() % 45;
            std::string text;
            while (text.size() < length) {
                text += kWords[next() % 16];
                text += ' ';
            }
            text.resize(length);
            file += text + "\r\n";
        }
    }
    file += std::string(kTarget) + "\r\n1\r\nThe end.\r\n";
    return file;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool found = false;
Clock::duration findTime{};

void FindTarget() {
    reading::Reader = {};
    reading::Reader.SectionName = kTarget;
    const Clock::time_point start = Clock::now();
    found = reading::FindSection();
    findTime = Clock::now() - start;
    reading::CloseIssueFile();
}

// Runs grep on `path`; returns the wall-clock time, or a negative time when it failed.
double TimeGrep(const std::string& path) {
    std::string pattern = std::string(kTarget) + "\r";
    std::vector<std::string> args = {"grep", "-n", "-m1", "-x", "-e", pattern, path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string locale = "LC_ALL=C";
    std::vector<char*> envp = {locale.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), envp.data()) == 0) {
        waitpid(pid, &status, 0);
    }
    const double seconds = Seconds(Clock::now() - start);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
    std::string pattern = (fs::temp_directory_path() / "zukbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path file = dir / "zuk3.dat";
    {
        const std::string data = MakeDataFile(megabytes * 1'000'000);
        std::ofstream(file, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        std::printf("data file: %s, %.1f MB, %s last\n", file.c_str(), data.size() / 1e6, kTarget);
    }
    fs::current_path(dir);
    {
        std::ifstream warm(file, std::ios::binary);
        std::vector<char> buffer(1 << 20);
        while (warm.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }

    std::vector<double> finds;
    std::vector<double> greps;
    bool ok = true;
    for (int run = 0; run < kRuns && ok; ++run) {
        found = false;
        headless::Run(FindTarget, {});
        finds.push_back(Seconds(findTime));
        greps.push_back(TimeGrep(file.string()));
        ok = found && greps.back() >= 0;
    }
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) {
        std::fprintf(stderr, "FindSection %s; grep %s\n", found ? "found it" : "did not find it",
                     greps.back() >= 0 ? "found it" : "failed");
        return 1;
    }
    const double find = Median(finds);
    const double grep = Median(greps);
    std::printf("%-28s %10s %10s\n", "", "median", "best");
    std::printf("%-28s %8.1f ms %7.1f ms\n", "FindSection", find * 1e3,
                *std::min_element(finds.begin(), finds.end()) * 1e3);
    std::printf("%-28s %8.1f ms %7.1f ms\n", "grep -n -m1 -x (LC_ALL=C)", grep * 1e3,
                *std::min_element(greps.begin(), greps.end()) * 1e3);
    std::printf("FindSection / grep: %.2f (goal: at most 2)\n", find / grep);
    return 0;
}
