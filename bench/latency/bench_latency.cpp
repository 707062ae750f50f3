// bench_latency: how long zuk3 takes to answer keys in a terminal, measured from outside (not a
// test). zuk3 runs from the issue folder on a pseudo-terminal this program owns (80x25,
// TERM=xterm-256color, COLORTERM and TMUX unset), and in an 80x25 pane of a private tmux server
// (escape-time 10, no status line) whose client runs on a pseudo-terminal this program owns, so
// keys reach tmux as a keyboard's bytes do. Every time runs from writing a key's bytes to the
// master side of a pseudo-terminal to reading the answer there, on the monotonic clock.
//
// Figures, one "name value" line each on stdout; a timed figure NAME gives NAME_median_ms,
// NAME_p90_ms, NAME_max_ms and NAME_samples:
//   direct_esc               Esc (a lone ESC byte) in an open article, to the end (CSI ?2026l) of
//                            the first frame it causes: the first step of the slide back to the
//                            menu. The key decoder's 25 ms wait for the rest of a sequence is in
//                            it.
//   direct_down              Down (CSI B) in an open article, to the end of the frame scrolled by
//                            one line.
//   tmux_esc_total, tmux_down_total
//                            the same keys written to the tmux client's terminal, to the end of
//                            tmux's redraw there (its last byte before 5 ms without output).
//   tmux_esc_first_byte, tmux_down_first_byte
//                            ... to the first byte of that redraw.
//   tmux_esc_to_pipe, tmux_down_to_pipe
//                            ... to the end of the program's own frame as `pipe-pane -O` passes
//                            it on through cat into a FIFO: tmux's input side (escape-time for
//                            Esc) plus the program, plus the relay through cat.
//   tmux_esc_pipe_to_client, tmux_down_pipe_to_client
//                            per sample, total minus to_pipe: tmux's output side. tmux copies
//                            the pane's output to the pipe and redraws the client in the same
//                            pass, so this is about 0 (slightly negative by the cat relay): the
//                            split it allows is tmux's input side plus the program (to_pipe)
//                            against the program alone (direct_*).
//   direct_ctrlc_leave, direct_ctrlc_exit
//                            Ctrl-C (byte 3) written 100 ms after Enter on an article (while the
//                            menu fades out), to the leave string (CSI ?1049l) and to the end of
//                            the process (its pidfd readable). A fresh zuk3 for every sample.
//   direct_ctrlc_status_255  how many of those ended with exit status 255 and "^C" on the screen.
//   tmux_ctrlc_leave_pipe, tmux_ctrlc_exit
//                            the same through the tmux client: the leave string seen through
//                            pipe-pane, the end of the pane's process seen through its pidfd.
//   startup_first_frame      fork/exec of zuk3 (direct) to the end of its first frame.
//   startup_setup_text       ... to the end of the first frame whose screen holds the sound-setup
//                            dialog's text (one sample per Ctrl-C run).
//   *_failures               samples lost to a timeout (a screen that did not come).
//   load1_start, load1_end   the 1-minute load average before and after.
//
// The direct terminal answers zuk3's status requests and the cursor position request it sends
// as it ends, as a terminal does (tmux answers them itself); --silent-terminal leaves them
// unanswered.
//
// Run: bench/latency/run_bench.sh [BUILD_DIR], or
//   BUILD/bench/latency/bench_latency [--issue DIR] [--keys N] [--starts N] [--no-tmux]
//                                     [--silent-terminal]
// defaults: the issue folder BUILD/issue, 30 key samples, 10 starts; a run takes about 9 minutes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/shell.h"
#include "tests/support/zuk3_walk.h"

namespace {

using zuktest::Nanos;
using zuktest::Process;
using zuktest::WriteAll;
namespace walk = zuktest::walk;

constexpr int kColumns = 80;
constexpr int kRows = 25;
// A redraw through tmux ends when its client's terminal gets nothing for this long.
constexpr Nanos kSecond = platform::kNanosPerSecond;
constexpr Nanos kMs = platform::kNanosPerMs;
constexpr Nanos kRedrawGap = 5 * kMs;
constexpr Nanos kSampleTimeout = 2 * kSecond;

Nanos Now() {
    return zuktest::MonotonicNow();
}

double Ms(Nanos d) {
    return static_cast<double>(d) / kMs;
}

void Log(const std::string& text) {
    std::fprintf(stderr, "bench_latency: %s\n", text.c_str());
}

using zuktest::Shell;

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

double LoadAverage() {
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// ---- What the benchmark reads and waits on ----

// One byte stream the benchmark reads with the time of every read: the master side of a
// pseudo-terminal, or the FIFO pipe-pane writes into.
struct Stream {
    int fd = -1;
    bool eof = false;
    std::string data;
    std::vector<std::pair<std::size_t, Nanos>> reads;  // the end offset of every read, its time
    Nanos lastRead = 0;
    zuktest::TerminalScreen screen;
    // The end of the first frame, and of the first frame whose screen shows `watch`.
    Nanos firstFrameEnd = 0;
    std::string watch;
    Nanos watchShown = 0;

    Stream() {
        screen.frameEnded = [this] {
            if (firstFrameEnd == 0) firstFrameEnd = lastRead;
            if (!watch.empty() && watchShown == 0 && screen.Shows(watch)) watchShown = lastRead;
        };
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // When the byte at `offset` was read.
    Nanos TimeOf(std::size_t offset) const {
        const auto it = std::upper_bound(
            reads.begin(), reads.end(), offset,
            [](std::size_t o, const std::pair<std::size_t, Nanos>& r) { return o < r.first; });
        return it == reads.end() ? 0 : it->second;
    }

    // When the first `needle` that starts at or after `mark` was read completely, if it was.
    std::optional<Nanos> Found(std::string_view needle, std::size_t mark) const {
        const std::size_t at = data.find(needle, mark);
        if (at == std::string::npos) return std::nullopt;
        return TimeOf(at + needle.size() - 1);
    }

    void Read() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                lastRead = Now();
                data.append(buffer, static_cast<std::size_t>(n));
                reads.emplace_back(data.size(), lastRead);
                screen.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            eof = true;  // end of file, or EIO once the other side has closed
            return;
        }
    }
};

std::vector<Stream*> gStreams;
std::vector<Process*> gProcesses;

// Waits up to `timeout` for input on every stream and for the end of every process, and takes
// what came.
void Pump(Nanos timeout) {
    std::vector<pollfd> fds;
    std::vector<Stream*> streams;
    std::vector<Process*> processes;
    for (Stream* s : gStreams) {
        if (s->eof || s->fd < 0) continue;
        fds.push_back({s->fd, POLLIN, 0});
        streams.push_back(s);
    }
    for (Process* p : gProcesses) {
        if (p->ended || p->pidfd < 0) continue;
        fds.push_back({p->pidfd, POLLIN, 0});
        processes.push_back(p);
    }
    timeout = std::max<Nanos>(timeout, 0);
    const timespec ts{static_cast<time_t>(timeout / kSecond),
                      static_cast<long>(timeout % kSecond)};
    if (::ppoll(fds.data(), fds.size(), &ts, nullptr) <= 0) return;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (fds[i].revents != 0) streams[i]->Read();
    }
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (fds[streams.size() + i].revents != 0) processes[i]->Ended();
    }
}

void PumpFor(Nanos duration) {
    const Nanos end = Now() + duration;
    for (Nanos now = Now(); now < end; now = Now()) Pump(end - now);
}

// Pumps until `done` holds (true) or `timeout` passes (false); `done` is asked at most every
// `interval`.
bool WaitUntil(const std::function<bool()>& done, Nanos timeout, Nanos interval = kMs) {
    const Nanos deadline = Now() + timeout;
    for (;;) {
        if (done()) return true;
        const Nanos now = Now();
        if (now >= deadline) return false;
        const Nanos next = std::min(deadline, now + interval);
        for (Nanos t = Now(); t < next; t = Now()) Pump(next - t);
    }
}

// Pumps until `s` has been quiet for `quiet` (true) or `timeout` passes (false).
bool WaitQuiet(const Stream& s, Nanos quiet, Nanos timeout) {
    const Nanos start = Now();
    for (;;) {
        const Nanos now = Now();
        const Nanos since = now - std::max(s.lastRead, start);
        if (since >= quiet) return true;
        if (now - start >= timeout) return false;
        Pump(quiet - since);
    }
}

// ---- Figures ----

std::vector<std::pair<std::string, std::vector<double>>> gTimes;
std::vector<std::pair<std::string, double>> gCounts;

void AddTime(const std::string& name, double ms) {
    for (auto& [n, values] : gTimes) {
        if (n == name) {
            values.push_back(ms);
            return;
        }
    }
    gTimes.emplace_back(name, std::vector<double>{ms});
}

void AddCount(const std::string& name, double value) {
    for (auto& [n, v] : gCounts) {
        if (n == name) {
            v += value;
            return;
        }
    }
    gCounts.emplace_back(name, value);
}

void PrintFigures() {
    for (auto [name, values] : gTimes) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        const std::size_t p90 = static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(n)));
        std::printf("%s_median_ms %.1f\n", name.c_str(),
                    n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
        std::printf("%s_p90_ms %.1f\n", name.c_str(), values[std::max<std::size_t>(p90, 1) - 1]);
        std::printf("%s_max_ms %.1f\n", name.c_str(), values.back());
        std::printf("%s_samples %zu\n", name.c_str(), n);
    }
    for (const auto& [name, value] : gCounts) std::printf("%s %g\n", name.c_str(), value);
}

// ---- Driving zuk3 ----

struct Options {
    std::string issue;
    int keys = 30;
    int starts = 10;
    bool tmux = true;
    bool answer = true;  // the direct terminal answers status and cursor position requests
};

// Where keys go and what the reader sees: the terminal zuk3 (or the tmux client) runs on, and a
// test of the screen's text.
struct Driver {
    Stream* terminal = nullptr;
    std::function<bool(std::string_view)> shows;
    Nanos checkInterval = kMs;

    void Send(std::string_view bytes) const { WriteAll(terminal->fd, bytes); }
    bool WaitShows(std::string_view text, Nanos timeout) const {
        return WaitUntil([&] { return shows(text); }, timeout, checkInterval);
    }
};

// From the start to the main menu with its bar on WWW Reviews: No Sound in the setup dialog, a
// key at the title. False (and a log line) when a screen did not come.
bool ToArticleEntry(const Driver& d) {
    if (!d.WaitShows(walk::kSetupText, 20 * kSecond)) return Log("no sound-setup dialog"), false;
    d.Send(walk::Repeat(walk::kDown, walk::kDownsToNoSound) + std::string(walk::kEnter));
    if (!d.WaitShows(walk::kTitleText, 20 * kSecond)) return Log("no title picture"), false;
    d.Send(" ");
    if (!d.WaitShows(walk::kMenuText, 20 * kSecond)) return Log("no main menu"), false;
    // The menu fades in and then empties the keyboard: keys only once it is still.
    WaitQuiet(*d.terminal, 400 * kMs, 10 * kSecond);
    d.Send(walk::Repeat(walk::kDown, walk::kDownsToArticle));
    WaitQuiet(*d.terminal, 300 * kMs, 10 * kSecond);
    return true;
}

// Opens the article the bar stands on and waits until its first page is drawn and still.
bool OpenArticle(const Driver& d) {
    d.Send(walk::kEnter);
    if (!d.WaitShows(walk::kArticleTop, 20 * kSecond))
        return Log("the article did not open"), false;
    WaitQuiet(*d.terminal, 300 * kMs, 10 * kSecond);
    return true;
}

// Direct: writes `key` and returns the time to the end of the next frame.
std::optional<double> DirectKey(Stream& term, std::string_view key) {
    const std::size_t mark = term.data.size();
    const Nanos t0 = Now();
    WriteAll(term.fd, key);
    if (!WaitUntil([&] { return term.Found(walk::kFrameEnd, mark).has_value(); }, kSampleTimeout))
        return std::nullopt;
    return Ms(*term.Found(walk::kFrameEnd, mark) - t0);
}

// zuk3 on a pseudo-terminal of our own, started from the issue folder.
struct DirectRun {
    Stream term;
    Process process;
    Nanos started = 0;

    explicit DirectRun(const Options& o) {
        started = Now();
        const zuktest::PtyProgram zuk = zuktest::StartOnPty(
            o.issue, {"./zuk3"}, {"TERM=xterm-256color", "COLORTERM", "TMUX"}, kColumns, kRows);
        term.fd = zuk.master;
        if (o.answer) term.screen.answer = [this](std::string_view a) { WriteAll(term.fd, a); };
        term.watch = std::string(walk::kSetupText);
        process.Open(zuk.pid, true);
        gStreams.push_back(&term);
        gProcesses.push_back(&process);
    }
    ~DirectRun() {
        process.Kill();
        std::erase(gStreams, &term);
        std::erase(gProcesses, &process);
        ::close(term.fd);
    }
    DirectRun(const DirectRun&) = delete;
    DirectRun& operator=(const DirectRun&) = delete;

    Driver driver() {
        return Driver{&term, [this](std::string_view text) { return term.screen.Shows(text); }};
    }
};

void DirectKeys(const Options& o) {
    if (o.keys <= 0) return;
    Log("direct: Down and Esc in an article, " + std::to_string(o.keys) + " samples");
    DirectRun run(o);
    const Driver d = run.driver();
    if (!ToArticleEntry(d)) return AddCount("direct_keys_failures", 1);
    for (int i = 0; i < o.keys; ++i) {
        if (!OpenArticle(d)) return AddCount("direct_keys_failures", 1);
        if (const auto ms = DirectKey(run.term, walk::kDown);
            ms && run.term.screen.Shows(walk::kArticleNext)) {
            AddTime("direct_down", *ms);
        } else {
            AddCount("direct_down_failures", 1);
        }
        PumpFor(150 * kMs);
        if (const auto ms = DirectKey(run.term, walk::kEsc)) {
            AddTime("direct_esc", *ms);
        } else {
            AddCount("direct_esc_failures", 1);
        }
        WaitQuiet(run.term, 300 * kMs, 10 * kSecond);  // the slide back to the menu
    }
}

// Ctrl-C 100 ms after Enter on an article: time to the leave string and to the process's end.
void DirectCtrlC(const Options& o) {
    Log("direct: start-up and Ctrl-C while an article opens, " + std::to_string(o.starts) +
        " runs");
    for (int i = 0; i < o.starts; ++i) {
        DirectRun run(o);
        const Driver d = run.driver();
        if (!ToArticleEntry(d)) {
            AddCount("direct_ctrlc_failures", 1);
            continue;
        }
        if (run.term.firstFrameEnd != 0)
            AddTime("startup_first_frame", Ms(run.term.firstFrameEnd - run.started));
        if (run.term.watchShown != 0)
            AddTime("startup_setup_text", Ms(run.term.watchShown - run.started));
        d.Send(walk::kEnter);
        PumpFor(100 * kMs);
        const std::size_t mark = run.term.data.size();
        const Nanos t0 = Now();
        d.Send(walk::kCtrlC);
        const bool ended = WaitUntil(
            [&] {
                return run.process.ended &&
                       (run.term.eof || run.term.Found(walk::kLeave, mark).has_value());
            },
            5 * kSecond);
        const auto leave = run.term.Found(walk::kLeave, mark);
        if (!ended || !leave) {
            AddCount("direct_ctrlc_failures", 1);
            continue;
        }
        WaitUntil([&] { return run.term.eof; }, kSecond);
        AddTime("direct_ctrlc_leave", Ms(*leave - t0));
        AddTime("direct_ctrlc_exit", Ms(run.process.endedAt - t0));
        const bool status255 =
            WIFEXITED(run.process.status) && WEXITSTATUS(run.process.status) == 255;
        const bool caret = run.term.data.find("^C", mark) != std::string::npos;
        AddCount("direct_ctrlc_status_255", status255 && caret ? 1 : 0);
    }
}

// ---- Through tmux ----

class TmuxBench {
  public:
    explicit TmuxBench(const Options& o) : o_(o) {
        char name[] = "/tmp/bench_latency.XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            Log("mkdtemp failed");
            std::exit(1);
        }
        dir_ = name;
        const std::string conf = dir_ + "/tmux.conf";
        if (std::FILE* f = std::fopen(conf.c_str(), "w")) {
            std::fputs(
                "set -s escape-time 10\n"
                "set -g status off\n"
                "set -g remain-on-exit on\n",
                f);
            std::fclose(f);
        }
        tmux_ = "env -u TMUX tmux -S " + Quote(dir_ + "/socket");
        // The pane: 80x25 (no status line), zuk3 from the issue folder.
        Shell("env -u TMUX -u COLORTERM tmux -S " + Quote(dir_ + "/socket") + " -f " + Quote(conf) +
              " new-session -d -s bench -x 80 -y 25 -c " + Quote(o.issue) + " 'exec ./zuk3'");
        // The FIFO pipe-pane writes into: opened here for reading and once for writing, so that
        // it never reads as ended between two pipe-pane commands.
        fifoPath_ = dir_ + "/pane-output";
        ::mkfifo(fifoPath_.c_str(), 0600);
        fifo_.fd = ::open(fifoPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        fifoKeeper_ = ::open(fifoPath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        gStreams.push_back(&fifo_);
        // The client, on a terminal of its own.
        const zuktest::PtyProgram client = zuktest::StartOnPty(
            ".", {"tmux", "-u", "-S", dir_ + "/socket", "attach", "-t", "bench"},
            {"TERM=xterm-256color", "LANG=C.UTF-8", "COLORTERM", "TMUX"}, kColumns, kRows);
        clientPid_ = client.pid;
        client_.fd = client.master;
        gStreams.push_back(&client_);
    }

    ~TmuxBench() {
        pane_.Kill();
        std::erase(gProcesses, &pane_);
        Tmux("kill-server");
        std::erase(gStreams, &client_);
        std::erase(gStreams, &fifo_);
        ::close(client_.fd);
        ::close(fifo_.fd);
        ::close(fifoKeeper_);
        int status = 0;
        ::waitpid(clientPid_, &status, 0);
        Shell("rm -rf " + Quote(dir_));
    }
    TmuxBench(const TmuxBench&) = delete;
    TmuxBench& operator=(const TmuxBench&) = delete;

    void Keys() {
        if (o_.keys <= 0) return;
        Log("tmux: Down and Esc in an article, " + std::to_string(o_.keys) + " samples");
        PipePane();
        const Driver d = driver();
        if (!ToArticleEntry(d)) return AddCount("tmux_keys_failures", 1);
        for (int i = 0; i < o_.keys; ++i) {
            if (!OpenArticle(d)) return AddCount("tmux_keys_failures", 1);
            Sample("tmux_down", walk::kDown);
            PumpFor(150 * kMs);
            Sample("tmux_esc", walk::kEsc);
            WaitQuiet(client_, 300 * kMs, 10 * kSecond);
        }
    }

    void CtrlC() {
        Log("tmux: Ctrl-C while an article opens, " + std::to_string(o_.starts) + " runs");
        for (int i = 0; i < o_.starts; ++i) {
            Tmux("respawn-pane -k -t bench -c " + Quote(o_.issue) + " 'exec ./zuk3'");
            PipePane();
            pane_.Kill();
            std::erase(gProcesses, &pane_);
            pane_ = Process{};
            const int pid = std::atoi(Tmux("display -p -t bench '#{pane_pid}'").c_str());
            if (pid <= 0) {
                AddCount("tmux_ctrlc_failures", 1);
                continue;
            }
            pane_.Open(pid, false);
            gProcesses.push_back(&pane_);
            const Driver d = driver();
            if (!ToArticleEntry(d)) {
                AddCount("tmux_ctrlc_failures", 1);
                continue;
            }
            d.Send(walk::kEnter);
            PumpFor(100 * kMs);
            const std::size_t mark = fifo_.data.size();
            const Nanos t0 = Now();
            d.Send(walk::kCtrlC);
            const bool ended = WaitUntil(
                [&] { return pane_.ended && fifo_.Found(walk::kLeave, mark).has_value(); },
                5 * kSecond);
            if (!ended) {
                AddCount("tmux_ctrlc_failures", 1);
                continue;
            }
            AddTime("tmux_ctrlc_leave_pipe", Ms(*fifo_.Found(walk::kLeave, mark) - t0));
            AddTime("tmux_ctrlc_exit", Ms(pane_.endedAt - t0));
        }
    }

  private:
    std::string Tmux(const std::string& args) const { return Shell(tmux_ + " " + args); }

    void PipePane() const {
        Tmux("pipe-pane -O -t bench " + Quote("exec cat >> " + Quote(fifoPath_)));
    }

    Driver driver() {
        // The pane's text through capture-pane, at most every 20 ms.
        return Driver{&client_,
                      [this](std::string_view text) {
                          return Tmux("capture-pane -p -t bench").find(text) != std::string::npos;
                      },
                      20 * kMs};
    }

    // One key through the client: to the first byte and the end of tmux's redraw, and to the
    // end of the program's frame in the pipe.
    void Sample(const std::string& name, std::string_view key) {
        const std::size_t clientMark = client_.data.size();
        const std::size_t fifoMark = fifo_.data.size();
        const Nanos t0 = Now();
        WriteAll(client_.fd, key);
        const Nanos deadline = t0 + kSampleTimeout;
        // The redraw ends at the last byte before a gap (a slide's next step comes 50 ms later).
        Nanos redrawEnd = 0;
        for (;;) {
            const Nanos now = Now();
            const bool started = client_.data.size() > clientMark;
            if (redrawEnd == 0 && started && now - client_.lastRead >= kRedrawGap)
                redrawEnd = client_.lastRead;
            if (redrawEnd != 0 && fifo_.Found(walk::kFrameEnd, fifoMark)) break;
            if (now >= deadline) {
                AddCount(name + "_failures", 1);
                return;
            }
            Nanos wait = deadline - now;
            if (started && redrawEnd == 0) wait = kRedrawGap - (now - client_.lastRead);
            Pump(wait);
        }
        const Nanos total = redrawEnd - t0;
        const Nanos toPipe = *fifo_.Found(walk::kFrameEnd, fifoMark) - t0;
        AddTime(name + "_total", Ms(total));
        AddTime(name + "_first_byte", Ms(client_.TimeOf(clientMark) - t0));
        AddTime(name + "_to_pipe", Ms(toPipe));
        AddTime(name + "_pipe_to_client", Ms(total - toPipe));
    }

    const Options& o_;
    std::string dir_;
    std::string tmux_;
    std::string fifoPath_;
    Stream fifo_;
    int fifoKeeper_ = -1;
    Stream client_;
    pid_t clientPid_ = -1;
    Process pane_;
};

std::string DefaultIssueFolder() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "build/issue";
    std::string path(self, static_cast<std::size_t>(n));
    // BUILD/bench/latency/bench_latency -> BUILD/issue
    for (int i = 0; i < 3; ++i) path = path.substr(0, path.rfind('/'));
    return path + "/issue";
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    o.issue = DefaultIssueFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--issue" && i + 1 < argc) {
            o.issue = argv[++i];
        } else if (arg == "--keys" && i + 1 < argc) {
            o.keys = std::atoi(argv[++i]);
        } else if (arg == "--starts" && i + 1 < argc) {
            o.starts = std::atoi(argv[++i]);
        } else if (arg == "--no-tmux") {
            o.tmux = false;
        } else if (arg == "--silent-terminal") {
            o.answer = false;
        } else {
            std::fprintf(stderr,
                         "usage: bench_latency [--issue DIR] [--keys N] [--starts N] [--no-tmux] "
                         "[--silent-terminal]\n");
            return 2;
        }
    }
    if (::access((o.issue + "/zuk3").c_str(), X_OK) != 0 ||
        ::access((o.issue + "/zuk3.dat").c_str(), R_OK) != 0) {
        Log("no zuk3 and zuk3.dat in " + o.issue + " (build the issue_folder target)");
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const double loadStart = LoadAverage();
    DirectKeys(o);
    DirectCtrlC(o);
    if (o.tmux) {
        if (std::system("tmux -V >/dev/null 2>&1") != 0) {
            Log("tmux is not installed: no tmux figures");
        } else {
            TmuxBench tmux(o);
            tmux.Keys();
            tmux.CtrlC();
        }
    }
    PrintFigures();
    std::printf("load1_start %.2f\n", loadStart);
    std::printf("load1_end %.2f\n", LoadAverage());
    return 0;
}
