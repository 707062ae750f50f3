// bench_link: zuk3 behind a slow link, as over SSH (not a test). zuk3 runs on a pseudo-terminal
// of its own (80x25, TERM=xterm-256color, COLORTERM=truecolor, LANG=C.UTF-8) whose output this
// program passes on to a terminal (libvterm) at a fixed rate, with at most 64 KiB in flight: the
// pty's own buffer, and a link that holds the rest. The terminal answers status and cursor
// position requests when its end of the link reaches them, as a terminal at the far end of a
// link does (--silent-terminal: it answers nothing); keys travel the other way at once.
//
// For every rate (unlimited, 1 Mbit/s, 256 kbit/s, 64 kbit/s) and every issue folder given (the
// issue/ of a build: one from before a change beside one from after it), --runs times:
//   a run through the fades: No Sound, Enter at the title picture (the main menu and its fade
//   in), Down to an article and Enter (its fades and first page), then Esc, Enter on the article
//   again and Ctrl-C half a second into its fades;
//   a run with Ctrl-C half a second after Enter at the title picture, in the menu's fade-in.
// Figures, for the menu (from Enter at the title) and the article (from Enter on it):
//   done     seconds until the last frame of the final screen has reached the terminal
//   KB       kilobytes the terminal received in that time
//   frames   frames it received (at full speed a fade shows all its 64 steps)
//   exact    whether the terminal's final screen is the unlimited run's, cell for cell
//   ctrlc    milliseconds from Ctrl-C in the fade to the terminal receiving the end of
//            full-screen mode (CSI ?1049l): how long a key pressed during the fade takes to act
// Medians over the runs, one "NAME value" line each, then a table.
//
// Run: bench/terminal/run_link_bench.sh [BUILD_DIR] [OTHER_BUILD_DIR], or
//   BUILD/bench/terminal/bench_link --issue [LABEL=]DIR [--issue [LABEL=]DIR ...] [--runs N]
//                                   [--rates LIST] [--silent-terminal]
// --rates takes bits per second, 0 for unlimited (default 0,1000000,256000,64000).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/pty_terminal.h"
#include "tests/support/zuk3_walk.h"

namespace {

using zuktest::Nanos;
namespace walk = zuktest::walk;

constexpr Nanos kMs = 1'000'000;
constexpr Nanos kSecond = 1000 * kMs;
constexpr std::size_t kInFlight = 64 * 1024;
// The link delivers in steps of this (a slow link's bytes arrive spread over time).
constexpr Nanos kTick = kMs;
// A screen has settled when the terminal got nothing for this long.
constexpr Nanos kQuiet = 800 * kMs;
constexpr Nanos kScreenTimeout = 300 * kSecond;
constexpr Nanos kCtrlCDelay = 500 * kMs;

Nanos Now() {
    return zuktest::MonotonicNow();
}

void Log(const std::string& text) {
    std::fprintf(stderr, "bench_link: %s\n", text.c_str());
}

// What a pty holds when nobody reads it: written in raw mode until the writer would wait.
std::size_t PtyBufferBytes() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    const std::string chunk(512, 'x');
    std::size_t total = 0;
    for (ssize_t n; (n = ::write(slave, chunk.data(), chunk.size())) > 0;) total += n;
    ::close(slave);
    ::close(master);
    return total;
}

// ---- zuk3 behind the link ----

class LinkRun {
  public:
    LinkRun(const std::string& issue, double bitsPerSecond, std::size_t linkBytes, bool answers)
        : bytesPerNano_(bitsPerSecond / 8 / 1e9), linkBytes_(linkBytes) {
        const zuktest::PtyProgram zuk = zuktest::StartOnPty(
            issue, {"./zuk3"},
            {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "LC_ALL", "TMUX"});
        master_ = zuk.master;
        process_.Open(zuk.pid, true);
        if (answers) {
            screen_.answer = [this](std::string_view a) { zuktest::WriteAll(master_, a); };
        }
        screen_.frameEnded = [this] {
            ++frames_;
            lastFrameEnd_ = now_;
            largestFrame_ = std::max(largestFrame_, received_.size() - frameStart_);
            frameStart_ = received_.size();
        };
        lastTick_ = Now();
    }
    ~LinkRun() {
        process_.Kill();
        ::close(master_);
    }
    LinkRun(const LinkRun&) = delete;
    LinkRun& operator=(const LinkRun&) = delete;

    void Send(std::string_view keys) { zuktest::WriteAll(master_, keys); }

    // Moves bytes for up to `timeout`: from the pty into the link while it has room, from the
    // link to the terminal at the rate.
    void Pump(Nanos timeout) {
        pollfd fds[2] = {{-1, POLLIN, 0}, {process_.pidfd, POLLIN, 0}};
        if (!eof_ && link_.size() < linkBytes_) fds[0].fd = master_;
        if (!link_.empty() && bytesPerNano_ > 0) timeout = std::min(timeout, kTick);
        timeout = std::max<Nanos>(timeout, 0);
        const timespec ts{static_cast<time_t>(timeout / kSecond),
                          static_cast<long>(timeout % kSecond)};
        ::ppoll(fds, 2, &ts, nullptr);
        now_ = Now();
        if (fds[0].fd >= 0 && fds[0].revents != 0) Read();
        if (fds[1].fd >= 0 && fds[1].revents != 0) process_.Ended();
        Deliver();
    }

    // Pumps until `done` holds (true) or `timeout` passes (false).
    bool PumpUntil(const std::function<bool()>& done, Nanos timeout) {
        const Nanos deadline = Now() + timeout;
        while (!done()) {
            if (Now() >= deadline) return false;
            Pump(std::min<Nanos>(deadline - Now(), 20 * kMs));
        }
        return true;
    }
    void PumpFor(Nanos duration) {
        const Nanos end = Now() + duration;
        for (Nanos now = Now(); now < end; now = Now()) Pump(end - now);
    }

    // Until the terminal shows `text` and has got nothing for kQuiet, with nothing on its way.
    bool Settle(std::string_view text) {
        return PumpUntil(
            [&] { return link_.empty() && now_ - lastDelivery_ >= kQuiet && screen_.Shows(text); },
            kScreenTimeout);
    }

    // When the terminal received `bytes` at or after offset `mark`, if it did.
    std::optional<Nanos> Received(std::string_view bytes, std::size_t mark) const {
        const std::size_t at = received_.find(bytes, mark);
        if (at == std::string::npos) return std::nullopt;
        const auto it = std::upper_bound(
            deliveries_.begin(), deliveries_.end(), at + bytes.size() - 1,
            [](std::size_t o, const std::pair<std::size_t, Nanos>& d) { return o < d.first; });
        return it == deliveries_.end() ? std::nullopt : std::optional(it->second);
    }

    const zuktest::TerminalScreen& screen() const { return screen_; }
    std::size_t received() const { return received_.size(); }
    std::size_t frames() const { return frames_; }
    Nanos lastFrameEnd() const { return lastFrameEnd_; }
    std::size_t largestFrame() const { return largestFrame_; }
    void ResetLargestFrame() { largestFrame_ = 0; }
    const zuktest::Process& process() const { return process_; }

  private:
    void Read() {
        char buffer[65536];
        while (link_.size() < linkBytes_) {
            const std::size_t room = std::min(sizeof buffer, linkBytes_ - link_.size());
            const ssize_t n = ::read(master_, buffer, room);
            if (n > 0) {
                link_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            eof_ = true;  // EIO: the program has ended
            return;
        }
    }

    void Deliver() {
        std::size_t n = link_.size();
        if (bytesPerNano_ > 0) {
            credit_ += static_cast<double>(now_ - lastTick_) * bytesPerNano_;
            n = std::min(n, static_cast<std::size_t>(credit_));
            credit_ -= static_cast<double>(n);
        }
        lastTick_ = now_;
        if (n > 0) {
            const std::string bytes = link_.substr(0, n);
            link_.erase(0, n);
            received_ += bytes;
            deliveries_.emplace_back(received_.size(), now_);
            lastDelivery_ = now_;
            screen_.Feed(bytes);
        }
        if (link_.empty()) credit_ = 0;  // an idle link saves no time for later
    }

    double bytesPerNano_;  // 0: unlimited
    std::size_t linkBytes_;
    int master_ = -1;
    zuktest::Process process_;
    zuktest::TerminalScreen screen_;
    bool eof_ = false;
    std::string link_;  // read from the pty, not yet at the terminal
    double credit_ = 0;
    Nanos lastTick_ = 0;
    Nanos now_ = 0;
    std::string received_;                                   // what reached the terminal
    std::vector<std::pair<std::size_t, Nanos>> deliveries_;  // end offset, time
    Nanos lastDelivery_ = 0;
    std::size_t frames_ = 0;
    std::size_t frameStart_ = 0;
    std::size_t largestFrame_ = 0;
    Nanos lastFrameEnd_ = 0;
};

// ---- Figures ----

struct Options {
    std::vector<std::pair<std::string, std::string>> issues;  // label, folder
    std::vector<double> rates = {0, 1e6, 256e3, 64e3};
    int runs = 2;
    bool answers = true;
};

// Samples by (rate, label, figure).
std::map<std::tuple<double, std::string, std::string>, std::vector<double>> gSamples;
std::map<std::string, std::string> gReference;  // phase -> final screen of the first unlimited run

void Add(double rate, const std::string& label, const std::string& name, double value) {
    gSamples[{rate, label, name}].push_back(value);
}

std::optional<double> Median(double rate, const std::string& label, const std::string& name) {
    const auto it = gSamples.find({rate, label, name});
    if (it == gSamples.end() || it->second.empty()) return std::nullopt;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string RateName(double rate) {
    if (rate <= 0) return "unlimited";
    if (rate >= 1e6) return std::to_string(static_cast<int>(rate / 1e6)) + "Mbit";
    return std::to_string(static_cast<int>(rate / 1e3)) + "kbit";
}

// ---- The runs ----

// From the start to the title picture, still: No Sound in the setup dialog.
bool ToTitle(LinkRun& run) {
    if (!run.Settle(walk::kSetupText)) return Log("no sound-setup dialog"), false;
    run.Send(walk::Repeat(walk::kDown, walk::kDownsToNoSound) + std::string(walk::kEnter));
    if (!run.Settle(walk::kTitleText)) return Log("no title picture"), false;
    return true;
}

// Enter, and the screen it leads to measured once it has settled (showing `text`).
bool MeasurePhase(LinkRun& run, double rate, const std::string& label, const std::string& phase,
                  std::string_view text) {
    const std::size_t bytes0 = run.received(), frames0 = run.frames();
    const Nanos t0 = Now();
    run.Send(walk::kEnter);
    if (!run.Settle(text)) return Log("the " + phase + " did not show"), false;
    Add(rate, label, phase + "_done_s", static_cast<double>(run.lastFrameEnd() - t0) / kSecond);
    Add(rate, label, phase + "_KB", static_cast<double>(run.received() - bytes0) / 1000);
    Add(rate, label, phase + "_frames", static_cast<double>(run.frames() - frames0));
    const std::string cells = run.screen().Cells();
    if (rate <= 0 && !gReference.contains(phase)) gReference[phase] = cells;
    Add(rate, label, phase + "_exact", gReference[phase] == cells ? 1 : 0);
    return true;
}

// Enter, then Ctrl-C `kCtrlCDelay` later: the time until the terminal leaves full-screen mode,
// and the budget of the goal (100 ms and the largest frame at the rate).
void MeasureCtrlC(LinkRun& run, double rate, const std::string& label, const std::string& phase) {
    run.ResetLargestFrame();
    run.Send(walk::kEnter);
    run.PumpFor(kCtrlCDelay);
    const std::size_t mark = run.received();
    const Nanos t0 = Now();
    run.Send(walk::kCtrlC);
    const bool left = run.PumpUntil(
        [&] { return run.process().ended && run.Received(walk::kLeave, mark).has_value(); },
        kScreenTimeout);
    if (!left) return Log("Ctrl-C in the " + phase + " fade: the terminal was not left");
    const int status = run.process().status;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 255) Log("Ctrl-C did not end with 255");
    Add(rate, label, phase + "_ctrlc_ms",
        static_cast<double>(*run.Received(walk::kLeave, mark) - t0) / kMs);
    if (rate > 0) {
        Add(rate, label, phase + "_ctrlc_budget_ms",
            100 + static_cast<double>(run.largestFrame()) * 8 / rate * 1000);
    }
}

void FadesRun(const Options& o, double rate, const std::string& label, const std::string& issue,
              std::size_t linkBytes) {
    LinkRun run(issue, rate, linkBytes, o.answers);
    if (!ToTitle(run)) return;
    if (!MeasurePhase(run, rate, label, "menu", walk::kMenuText)) return;
    run.Send(walk::Repeat(walk::kDown, walk::kDownsToArticle));
    if (!run.Settle(walk::kMenuText)) return;
    if (!MeasurePhase(run, rate, label, "article", walk::kArticleTop)) return;
    run.Send(walk::kEsc);
    if (!run.Settle(walk::kMenuText)) return;
    MeasureCtrlC(run, rate, label, "article");
}

void KeysRun(const Options& o, double rate, const std::string& label, const std::string& issue,
             std::size_t linkBytes) {
    LinkRun run(issue, rate, linkBytes, o.answers);
    if (!ToTitle(run)) return;
    MeasureCtrlC(run, rate, label, "menu");
}

void PrintTable(const Options& o) {
    const char* phases[] = {"menu", "article"};
    std::printf("\n| rate | build |");
    for (const char* p : phases) {
        std::printf(" %s done s (vs unlimited) | KB | frames | exact | Ctrl-C ms (budget) |", p);
    }
    std::printf("\n|---|---|");
    for (std::size_t i = 0; i < std::size(phases); ++i) std::printf("---|---|---|---|---|");
    std::printf("\n");
    for (const double rate : o.rates) {
        for (const auto& [label, issue] : o.issues) {
            std::printf("| %s | %s |", RateName(rate).c_str(), label.c_str());
            for (const std::string p : phases) {
                auto f = [&](const std::string& name) { return Median(rate, label, p + name); };
                const auto done = f("_done_s");
                const auto base = Median(0, label, p + "_done_s");
                if (done && base && rate > 0) {
                    std::printf(" %.2f (%+.0f%%, %+.2f s) |", *done, (*done / *base - 1) * 100,
                                *done - *base);
                } else if (done) {
                    std::printf(" %.2f |", *done);
                } else {
                    std::printf(" - |");
                }
                for (const char* name : {"_KB", "_frames", "_exact"}) {
                    const auto v = f(name);
                    if (v) {
                        std::printf(" %.0f |", *v);
                    } else {
                        std::printf(" - |");
                    }
                }
                const auto ctrlc = f("_ctrlc_ms");
                const auto budget = f("_ctrlc_budget_ms");
                if (ctrlc && budget) {
                    std::printf(" %.0f (%.0f) |", *ctrlc, *budget);
                } else if (ctrlc) {
                    std::printf(" %.0f |", *ctrlc);
                } else {
                    std::printf(" - |");
                }
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--issue" && i + 1 < argc) {
            const std::string value = argv[++i];
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) {
                o.issues.emplace_back(value, value);
            } else {
                o.issues.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            }
        } else if (arg == "--runs" && i + 1 < argc) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--rates" && i + 1 < argc) {
            o.rates.clear();
            const std::string list = argv[++i];
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                o.rates.push_back(std::atof(list.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else if (arg == "--silent-terminal") {
            o.answers = false;
        } else {
            std::fprintf(stderr,
                         "usage: bench_link --issue [LABEL=]DIR [--issue ...] [--runs N] "
                         "[--rates BITS,...] [--silent-terminal]\n");
            return 2;
        }
    }
    if (o.issues.empty()) {
        std::fprintf(stderr, "bench_link: no --issue folder\n");
        return 2;
    }
    for (const auto& [label, issue] : o.issues) {
        if (::access((issue + "/zuk3").c_str(), X_OK) != 0 ||
            ::access((issue + "/zuk3.dat").c_str(), R_OK) != 0) {
            Log("no zuk3 and zuk3.dat in " + issue);
            return 1;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    const std::size_t ptyBytes = PtyBufferBytes();
    const std::size_t linkBytes = kInFlight > ptyBytes ? kInFlight - ptyBytes : 1;
    std::printf("pty_buffer_bytes %zu\nlink_buffer_bytes %zu\n", ptyBytes, linkBytes);
    std::printf("terminal_answers %d\n", o.answers ? 1 : 0);
    // Unlimited first: its final screens are the reference. The builds take turns, so that the
    // machine's load falls on each alike.
    std::sort(o.rates.begin(), o.rates.end(),
              [](double a, double b) { return (a <= 0) != (b <= 0) ? a <= 0 : a > b; });
    for (int r = 0; r < o.runs; ++r) {
        for (const double rate : o.rates) {
            for (const auto& [label, issue] : o.issues) {
                Log(RateName(rate) + ", " + label + ", run " + std::to_string(r + 1));
                FadesRun(o, rate, label, issue, linkBytes);
                KeysRun(o, rate, label, issue, linkBytes);
            }
        }
    }
    for (const auto& [key, values] : gSamples) {
        const auto& [rate, label, name] = key;
        std::printf("%s %s %s %g\n", RateName(rate).c_str(), label.c_str(), name.c_str(),
                    *Median(rate, label, name));
    }
    PrintTable(o);
    return 0;
}
