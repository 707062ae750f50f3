// The window front end on a real X server: zuk3 --window and the probe program run on a private
// Xvfb display without a window manager, keys come through xdotool (XTEST, as from a keyboard),
// and the window's pixels are read back with XGetImage and compared with zukrun's shots of the
// same states. Skipped without Xvfb or xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/vga/png.h"
#include "frontends/vga/scale.h"
#include "tests/support/shell.h"

// After GoogleTest: Xlib defines None, True, False and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

bool Installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

using zuktest::ShellLine;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
    bool operator==(const Image&) const = default;
};

// How two images differ, for a failure message.
std::string Difference(const Image& got, const Image& want) {
    if (got.width != want.width || got.height != want.height) {
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", want " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    }
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < got.rgb.size(); i += 3) {
        if (got.rgb[i] != want.rgb[i] || got.rgb[i + 1] != want.rgb[i + 1] ||
            got.rgb[i + 2] != want.rgb[i + 2]) {
            if (count++ == 0) first = i / 3;
        }
    }
    const int x = static_cast<int>(first % static_cast<std::size_t>(got.width));
    const int y = static_cast<int>(first / static_cast<std::size_t>(got.width));
    return std::to_string(count) + " pixels differ, the first at " + std::to_string(x) + "," +
           std::to_string(y) + " (cell column " + std::to_string(x / 9 + 1) + ", row " +
           std::to_string(y / 16 + 1) + ")";
}

Image LoadPng(const std::string& path) {
    std::vector<std::uint8_t> rgba;
    Image image;
    std::string error;
    if (!vga::ReadPng(path, rgba, image.width, image.height, error)) {
        ADD_FAILURE() << error;
        return image;
    }
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        image.rgb.insert(image.rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return image;
}

// A private X server on a display number of its own choosing, with a client connection for the
// checks, and the programs started on it. Everything is stopped and removed at the end.
class XServer {
  public:
    explicit XServer(const std::string& screen = "1024x768x24") {
        char name[] = "/tmp/zukwindow.XXXXXX";
        dir_ = ::mkdtemp(name);
        int fds[2];
        if (::pipe(fds) != 0) return;
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        x_ = XOpenDisplay(display_.c_str());
        // A window that went away between finding and using it is no reason to end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XServer() {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        Kill();
        ShellLine("rm -rf " + dir_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return x_ != nullptr; }
    const std::string& dir() const { return dir_; }
    const std::string& display() const { return display_; }
    // Stops and continues the server: a display that takes connections but does not answer.
    void Freeze() const { ::kill(xvfb_, SIGSTOP); }
    void Thaw() const { ::kill(xvfb_, SIGCONT); }
    // Closes this connection and ends the server: every other connection to it is lost.
    void Kill() {
        if (x_ != nullptr) XCloseDisplay(x_);
        x_ = nullptr;
        if (xvfb_ <= 0) return;
        ::kill(xvfb_, SIGTERM);
        ::waitpid(xvfb_, nullptr, 0);
        xvfb_ = -1;
    }

    // Starts `program` on this display in folder `cwd`, its standard error going to a file
    // (Stderr); with `noTerminal` in a session of its own, without a controlling terminal.
    pid_t Start(const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd, bool noTerminal = false) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (noTerminal) ::setsid();
            const int err =
                ::open(StderrPath(::getpid()).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::setenv("DISPLAY", display_.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            // The X libraries' own allocations are not this program's leaks.
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (::chdir(cwd.c_str()) != 0) ::_exit(127);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        children_.push_back(pid);
        return pid;
    }

    // Waits up to `seconds` for `pid` to end; its wait status, or -1 when it still runs.
    int WaitExit(pid_t pid, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(children_, pid);
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // What the program `pid` started by Start wrote on its standard error.
    std::string Stderr(pid_t pid) const { return ReadFile(StderrPath(pid)); }

    std::string Xdotool(const std::string& args) const {
        return ShellLine("DISPLAY=" + display_ + " xdotool " + args);
    }

    // The program's window, once it is mapped (10 s at most); 0 when none came.
    Window FindWindow() const {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            const std::string id = Xdotool("search --onlyvisible --name '^ZUK #3'");
            if (!id.empty()) {
                const Window window = std::stoul(id.substr(0, id.find('\n')));
                XSetInputFocus(x_, window, RevertToParent, CurrentTime);
                XSync(x_, False);
                return window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    void Keys(const std::string& keys) const { Xdotool("key --delay 30 " + keys); }

    std::string Title(Window window) const {
        return Xdotool("getwindowname " + std::to_string(window));
    }

    // The window's pixels now.
    Image Grab(Window window) const {
        Image image;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x_, window, &attributes) == 0) return image;
        XImage* x = XGetImage(x_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (x == nullptr) return image;
        image.width = attributes.width;
        image.height = attributes.height;
        for (int y = 0; y < image.height; ++y) {
            for (int px = 0; px < image.width; ++px) {
                const unsigned long p = XGetPixel(x, px, y);
                image.rgb.insert(image.rgb.end(),
                                 {static_cast<std::uint8_t>((p & x->red_mask) >> 16),
                                  static_cast<std::uint8_t>((p & x->green_mask) >> 8),
                                  static_cast<std::uint8_t>(p & x->blue_mask)});
            }
        }
        XDestroyImage(x);
        return image;
    }

    // Grabs the window until it shows `want` (15 s at most); the last grab's difference otherwise.
    ::testing::AssertionResult Shows(Window window, const Image& want) const {
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        Image got;
        while (Clock::now() < deadline) {
            got = Grab(window);
            if (got == want) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << Difference(got, want);
    }

    // From now on the requests that clients send to the window manager are kept, for
    // AskedFullScreen (the root window's SubstructureNotify: it takes no request a window
    // manager would take).
    void KeepRequests() const {
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XSync(x_, False);
    }
    // True when the last request to the window manager about `window`'s full screen, since
    // KeepRequests, was to make it full screen (_NET_WM_STATE_FULLSCREEN added).
    bool AskedFullScreen(Window window) const {
        XSync(x_, False);
        const Atom state = XInternAtom(x_, "_NET_WM_STATE", False);
        const Atom fullScreen = XInternAtom(x_, "_NET_WM_STATE_FULLSCREEN", False);
        bool asked = false;
        XEvent event;
        while (XCheckTypedEvent(x_, ClientMessage, &event)) {
            const XClientMessageEvent& m = event.xclient;
            if (m.window != window || m.message_type != state) continue;
            if (static_cast<Atom>(m.data.l[1]) == fullScreen ||
                static_cast<Atom>(m.data.l[2]) == fullScreen) {
                asked = m.data.l[0] == 1 || (m.data.l[0] == 2 && !asked);
            }
        }
        return asked;
    }

    // The close button: the window manager's WM_DELETE_WINDOW message.
    void Close(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, window, False, NoEventMask, &event);
        XSync(x_, False);
    }

    // The close button on `window` of the program `pid`: a success when it then dies of SIGHUP.
    ::testing::AssertionResult CloseEndsAsAHangUp(Window window, pid_t pid) {
        Close(window);
        const int status = WaitExit(pid, 10);
        if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "wait status " << status;
    }

  private:
    std::string StderrPath(pid_t pid) const { return dir_ + "/stderr." + std::to_string(pid); }

    std::string dir_;
    pid_t xvfb_ = -1;
    std::string display_;
    Display* x_ = nullptr;
    std::vector<pid_t> children_;
};

class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Installed("Xvfb") || !Installed("xdotool")) {
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        }
        server_ = std::make_unique<XServer>();
        ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    }
    std::unique_ptr<XServer> server_;
};

TEST_F(RealWindow, ZukWalkToAnArticleShowsTheShotsPixelForPixelAndClosingIsAHangUp) {
    // The states of the walk as zukrun renders them: "No Sound" is the seventh card.
    const std::string shots = server_->dir() + "/";
    std::ofstream(shots + "walk.zukrun") << "shot setup.png\n"
                                            "key Down 6\nkey Enter\nidle\nshot title.png\n"
                                            "key Space\nidle\nshot menu.png\n"
                                            "key Down\nkey Enter\nidle\nshot articles.png\n"
                                            "key Enter\nidle\nshot article.png\n" +
                                                [] {
                                                    std::string downs;
                                                    for (int i = 0; i < 40; ++i)
                                                        downs += "key Down\nidle\n";
                                                    return downs;
                                                }() +
                                                "shot down40.png\n";
    ASSERT_EQ(ShellLine("cd " + shots + " && " ZUKRUN_PATH " -C " ZUK_ISSUE_DIR " walk.zukrun"),
              "exit running");

    const pid_t zuk = server_->Start(ZUK3_PATH, {"--window"}, ZUK_ISSUE_DIR);
    const Window window = server_->FindWindow();
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(server_->Shows(window, LoadPng(shots + "setup.png")));
    server_->Keys("Down Down Down Down Down Down Return");
    ASSERT_TRUE(server_->Shows(window, LoadPng(shots + "title.png")));
    server_->Keys("space");
    ASSERT_TRUE(server_->Shows(window, LoadPng(shots + "menu.png")));
    server_->Keys("Down Return");
    ASSERT_TRUE(server_->Shows(window, LoadPng(shots + "articles.png")));
    server_->Keys("Return");
    ASSERT_TRUE(server_->Shows(window, LoadPng(shots + "article.png")));
    EXPECT_EQ(server_->Title(window), "ZUK #3");
    // 40 Downs at once, as a held key or a burst gives them: the article moves 40 lines.
    std::string downs;
    for (int i = 0; i < 40; ++i) downs += " Down";
    server_->Xdotool("key --delay 0" + downs);
    ASSERT_TRUE(server_->Shows(window, LoadPng(shots + "down40.png")));

    server_->Close(window);
    const int status = server_->WaitExit(zuk, 10);
    ASSERT_NE(status, -1) << "zuk3 still runs after its window was closed";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

// Ctrl-C in the fade after the sound setup ends the magazine there, as Ctrl-Break did: the last
// screen is the fading setup picture, not the title picture whose key read comes seconds later.
TEST_F(RealWindow, CtrlCInAFadeEndsTheMagazineAtOnce) {
    const std::string shots = server_->dir() + "/";
    std::ofstream(shots + "fade.zukrun") << "key Down 6\nidle\nshot setup.png\n";
    ASSERT_EQ(ShellLine("cd " + shots + " && " ZUKRUN_PATH " -C " ZUK_ISSUE_DIR " fade.zukrun"),
              "exit running");
    const Image setup = LoadPng(shots + "setup.png");
    const pid_t zuk = server_->Start(ZUK3_PATH, {"--window"}, ZUK_ISSUE_DIR);
    const Window window = server_->FindWindow();
    ASSERT_NE(window, 0u) << "no window";
    server_->Keys("Down Down Down Down Down Down");
    ASSERT_TRUE(server_->Shows(window, setup));  // "No Sound" chosen
    server_->Keys("Return");
    // The fade has begun: the window shows the setup picture no more.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline && server_->Grab(window) == setup) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server_->Keys("ctrl+c");
    const auto pressed = Clock::now();
    while (Clock::now() - pressed < std::chrono::seconds(10) &&
           server_->Title(window).find("ended") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(server_->Title(window).find("exit code 255"), std::string::npos);
    // The fading setup picture, but for the "^C": no pixel brighter than the setup's own.
    const Image last = server_->Grab(window);
    ASSERT_EQ(last.rgb.size(), setup.rgb.size());
    std::size_t brighter = 0;
    for (std::size_t i = 0; i < last.rgb.size(); i += 3) {
        brighter += last.rgb[i] > setup.rgb[i] || last.rgb[i + 1] > setup.rgb[i + 1] ||
                    last.rgb[i + 2] > setup.rgb[i + 2];
    }
    EXPECT_LE(brighter, 3u * 9 * 16) << "the window went on past the fade";
    EXPECT_TRUE(std::any_of(last.rgb.begin(), last.rgb.end(), [](std::uint8_t c) { return c != 0; }))
        << "the fade went on to black";
    server_->Keys("space");
    const int status = server_->WaitExit(zuk, 10);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

// No window without a display, or with one that does not answer: one line and exit code 1, soon.
TEST_F(RealWindow, WithoutADisplayThatAnswersZuk3SaysSoAndEndsWithOne) {
    // (The X libraries' own allocations are not this program's leaks.)
    EXPECT_EQ(ShellLine("env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 " ZUK3_PATH
                        " --window 2>&1;"
                        " echo status=$?"),
              "zuk3: cannot open a window: there is no display (DISPLAY and WAYLAND_DISPLAY are "
              "not set)\nstatus=1");
    server_->Freeze();
    EXPECT_EQ(ShellLine("env -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 DISPLAY=" +
                        server_->display() + " timeout 10 " + ZUK3_PATH +
                        " --window 2>&1; echo status=$?"),
              "zuk3: cannot open a window: the display " + server_->display() +
                  " does not answer\nstatus=1");
    server_->Thaw();
}

// The setup screen in the window's looks, pixel for pixel as zukrun's shots draw them: 4:3 by
// whole rows (no blended pixel), and the CRT look's scanlines at scale 2, on a screen with room
// for it. At scale 1 the CRT look has no room, and zuk3 says so once.
TEST_F(RealWindow, FourToThreeAndTheCrtLookShowTheShotsPixelForPixel) {
    struct Case {
        const char* screen;
        std::vector<std::string> options;
        const char* shot;
    };
    const std::string dir = server_->dir() + "/";
    for (const Case& c :
         {Case{"1024x768x24", {"--aspect=4:3"}, "--aspect=4:3"},
          Case{"1600x1000x24", {"--crt"}, "--scale 2 --crt"},
          Case{"1600x1200x24", {"--crt", "--aspect=4:3"}, "--scale 2 --crt --aspect=4:3"}}) {
        SCOPED_TRACE(c.shot);
        std::ofstream(dir + "look.zukrun") << "shot " << c.shot << " look.png\n";
        ASSERT_EQ(ShellLine("cd " + dir + " && " ZUKRUN_PATH " -C " ZUK_ISSUE_DIR " look.zukrun"),
                  "exit running");
        XServer server(c.screen);
        ASSERT_TRUE(server.ok());
        server.Start(
            ZUK3_PATH,
            [&] {
                std::vector<std::string> args{"--window"};
                args.insert(args.end(), c.options.begin(), c.options.end());
                return args;
            }(),
            ZUK_ISSUE_DIR);
        const Window window = server.FindWindow();
        ASSERT_NE(window, 0u) << "no window";
        EXPECT_TRUE(server.Shows(window, LoadPng(dir + "look.png")));
    }
    EXPECT_EQ(
        ShellLine("DISPLAY=" + server_->display() + " ASAN_OPTIONS=detect_leaks=0 timeout 3 " +
                  ZUK3_PATH + " --window --crt 2>&1 >/dev/null | head -n 1"),
        "zuk3: the CRT look needs the picture at twice its size or more: it shows once the "
        "window is large enough");
}

// Clicks, a right click and the wheel hit the same items at scale 1, at scale 2 and in 4:3: each
// state of the walk is zukrun's shot of the same mouse commands in that look. The window is the
// picture's size, so a cell's middle pixel is where the look draws it.
TEST_F(RealWindow, TheMouseHitsTheSameItemsAtEveryScaleAndIn43) {
    struct Case {
        const char* screen;
        int scale;
        bool aspect43;
    };
    const std::string dir = server_->dir() + "/";
    // Each step: xdotool's buttons (1 left, 3 right, 5 the wheel down), the cell, zukrun's command.
    struct Step {
        const char* buttons;
        int column, row;
        std::string zukrun;
    };
    const std::vector<Step> walk = {{"1", 10, 21, "click 10 21"},        // No Sound: the title
                                    {"3", 40, 12, "click 40 12 right"},  // the main menu
                                    {"1", 5, 3, "click 5 3"},            // Articles
                                    {"5 5", 60, 20, "wheel 2"}};  // the highlight down two items
    for (const Case& c : {Case{"1024x768x24", 1, false}, Case{"1600x1000x24", 2, false},
                          Case{"1024x768x24", 1, true}}) {
        const std::string look =
            "--scale " + std::to_string(c.scale) + (c.aspect43 ? " --aspect=4:3" : "");
        SCOPED_TRACE(look);
        std::string script = "shot " + look + " mouse0.png\n";
        for (std::size_t i = 0; i < walk.size(); ++i) {
            script += walk[i].zukrun + "\nidle\nshot " + look + " mouse" + std::to_string(i + 1) +
                      ".png\n";
        }
        std::ofstream(dir + "mouse.zukrun") << script;
        ASSERT_EQ(ShellLine("cd " + dir + " && " ZUKRUN_PATH " -C " ZUK_ISSUE_DIR " mouse.zukrun"),
                  "exit running");
        XServer server(c.screen);
        ASSERT_TRUE(server.ok());
        server.Start(ZUK3_PATH,
                     c.aspect43 ? std::vector<std::string>{"--window", "--aspect=4:3"}
                                : std::vector<std::string>{"--window"},
                     ZUK_ISSUE_DIR);
        const Window window = server.FindWindow();
        ASSERT_NE(window, 0u) << "no window";
        ASSERT_TRUE(server.Shows(window, LoadPng(dir + "mouse0.png")));
        for (std::size_t i = 0; i < walk.size(); ++i) {
            const Step& step = walk[i];
            const int x = ((step.column - 1) * 9 + 4) * c.scale;
            const int y = ((step.row - 1) * 16 + 8) * c.scale * (c.aspect43 ? 135 : 100) / 100;
            std::string clicks;
            for (const char* b = step.buttons; *b != '\0'; ++b)
                if (*b != ' ') clicks += std::string(" click ") + *b;
            server.Xdotool("mousemove --window " + std::to_string(window) + " " +
                           std::to_string(x) + " " + std::to_string(y) + clicks);
            ASSERT_TRUE(
                server.Shows(window, LoadPng(dir + "mouse" + std::to_string(i + 1) + ".png")))
                << "after " << step.zukrun;
        }
    }
}

TEST_F(RealWindow, PlainZuk3WithoutATerminalOpensTheWindow) {
    const pid_t zuk = server_->Start(ZUK3_PATH, {}, ZUK_ISSUE_DIR, true);
    const Window window = server_->FindWindow();
    ASSERT_NE(window, 0u) << "no window";
    EXPECT_TRUE(server_->CloseEndsAsAHangUp(window, zuk));
}

// --scale N is the picture's scale (also when the window grows), the setup screen centred as
// zukrun's shot at that scale draws it; --fullscreen asks the window manager for the full screen
// (without one the window keeps its size, drawn as before); a scale the screen does not hold is a
// usage error.
TEST_F(RealWindow, ScaleAndFullScreenShowTheShotsWhereAsked) {
    struct Case {
        const char* screen;
        std::vector<std::string> options;
        int scale;
        int width, height;  // the window after the resize to `width` x `height`, if not 0
    };
    const std::string dir = server_->dir() + "/";
    for (const Case& c : {Case{"1600x1000x24", {"--scale", "1"}, 1, 0, 0},
                          Case{"1600x1000x24", {"--scale=1"}, 1, 1500, 900},
                          Case{"1600x1000x24", {"--fullscreen"}, 2, 0, 0},
                          Case{"1600x1000x24", {"--fullscreen", "--scale", "1"}, 1, 0, 0}}) {
        std::string args;
        for (const std::string& option : c.options) args += " " + option;
        SCOPED_TRACE(args);
        std::ofstream(dir + "scale.zukrun") << "shot --scale " << c.scale << " scale.png\n";
        ASSERT_EQ(ShellLine("cd " + dir + " && " ZUKRUN_PATH " -C " ZUK_ISSUE_DIR " scale.zukrun"),
                  "exit running");
        const Image shot = LoadPng(dir + "scale.png");
        XServer server(c.screen);
        ASSERT_TRUE(server.ok());
        server.KeepRequests();
        std::vector<std::string> options{"--window"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const pid_t zuk = server.Start(ZUK3_PATH, options, ZUK_ISSUE_DIR);
        const Window window = server.FindWindow();
        ASSERT_NE(window, 0u) << "no window";
        int width = shot.width, height = shot.height;
        if (c.width != 0) {
            server.Xdotool("windowmove " + std::to_string(window) + " 0 0");
            server.Xdotool("windowsize " + std::to_string(window) + " " + std::to_string(c.width) +
                           " " + std::to_string(c.height));
            width = c.width;
            height = c.height;
        }
        // The shot in the middle of a black window.
        Image want{width, height,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
        const int left = (width - shot.width) / 2, top = (height - shot.height) / 2;
        for (int y = 0; y < shot.height; ++y) {
            std::copy_n(&shot.rgb[static_cast<std::size_t>(y) * shot.width * 3], shot.width * 3,
                        &want.rgb[(static_cast<std::size_t>(top + y) * width + left) * 3]);
        }
        EXPECT_TRUE(server.Shows(window, want));
        EXPECT_EQ(server.AskedFullScreen(window), c.options[0] == "--fullscreen");
        EXPECT_EQ(server.Stderr(zuk), "");
    }
    EXPECT_EQ(
        ShellLine("DISPLAY=" + server_->display() + " ASAN_OPTIONS=detect_leaks=0 timeout 10 " +
                  ZUK3_PATH + " --window --scale 2 2>&1; echo status=$?"),
        "zuk3: cannot open a window: --scale 2 is more than this screen holds (1 at most)\n"
        "status=64");
}

// A window destroyed by another program, its connection killed, or the display ended: the
// program ends there, its exit hook run, with one line on standard error and exit code 1.
TEST_F(RealWindow, ALostWindowEndsTheProgramWithOneLineAndExitCodeOne) {
    for (const char* how : {"windowclose", "windowkill", "the server's end"}) {
        SCOPED_TRACE(how);
        XServer server;
        ASSERT_TRUE(server.ok());
        const pid_t probe = server.Start(PROBE_PATH, {}, server.dir());
        const Window window = server.FindWindow();
        ASSERT_NE(window, 0u) << "no window";
        const std::string display = server.display();
        std::string why = "the connection to the display " + display + " was lost";
        if (std::string(how) == "windowclose") why = "another program destroyed it";
        if (how[0] == 'w') {
            server.Xdotool(std::string(how) + " " + std::to_string(window));
        } else {
            server.Kill();
        }
        const int status = server.WaitExit(probe, 10);
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(server.Stderr(probe), "window_probe: the window is gone: " + why + "\n");
        EXPECT_EQ(::access((server.dir() + "/hook-ran").c_str(), F_OK), 0) << "no exit hook";
    }
}

// SDL_VIDEODRIVER naming a driver that shows nothing is no display, with DISPLAY or without;
// naming x11 opens the window on DISPLAY.
TEST_F(RealWindow, SdlVideoDriverWithoutAScreenIsNoDisplayAndX11Works) {
    for (const std::string driver : {"dummy", "offscreen", "evdev"}) {
        for (const std::string& display :
             {"DISPLAY=" + server_->display(), std::string("-u DISPLAY")}) {
            EXPECT_EQ(ShellLine("env -u WAYLAND_DISPLAY " + display + " SDL_VIDEODRIVER=" + driver +
                                " ASAN_OPTIONS=detect_leaks=0 timeout 10 " ZUK3_PATH
                                " --window 2>&1; echo status=$?"),
                      "zuk3: cannot open a window: there is no display (SDL_VIDEODRIVER=" + driver +
                          " shows none)\nstatus=1")
                << display;
        }
    }
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    const pid_t zuk = server_->Start(ZUK3_PATH, {"--window"}, ZUK_ISSUE_DIR);
    ::unsetenv("SDL_VIDEODRIVER");
    const Window window = server_->FindWindow();
    ASSERT_NE(window, 0u) << "no window";
    EXPECT_TRUE(server_->CloseEndsAsAHangUp(window, zuk));
}

// The probe's folder, where it leaves its files.
class Probe : public RealWindow {
  protected:
    void SetUp() override {
        RealWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pid_ = server_->Start(PROBE_PATH, {}, server_->dir());
        window_ = server_->FindWindow();
        ASSERT_NE(window_, 0u) << "no window";
    }
    std::string File(const std::string& name) const {
        return ReadFile(server_->dir() + "/" + name);
    }
    bool Exists(const std::string& name) const {
        return ::access((server_->dir() + "/" + name).c_str(), F_OK) == 0;
    }
    // The keys file once it has `bytes` entries (5 s at most).
    std::string KeysAfter(std::size_t bytes) const {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline && File("keys").size() < bytes * 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return File("keys");
    }
    // The probe's picture at scale 1, once its title is drawn: the window as it opens.
    Image ScaleOneFrame() const {
        Image frame;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline && (frame.width != 720 || frame.rgb[2] == 0)) {
            frame = server_->Grab(window_);  // the title's first cell is blue once drawn
        }
        return frame;
    }
    // Grabs the window until it is `width` x `height` and shows `frame` (ScaleOneFrame) laid out
    // by `layout` (15 s at most): each pixel the frame pixel vga::FramePixelAt names, black around
    // the picture; the blinking X and the cursor, which come and go, left out.
    ::testing::AssertionResult ShowsLaidOut(const Image& frame, int width, int height,
                                            const vga::Layout& layout) const {
        const auto animated = [](const vga::Point& p) {
            return (p.y >= 32 && p.y < 48 && p.x >= 18 && p.x < 27) ||
                   (p.y >= 64 && p.y < 80 && p.x >= 36 && p.x < 45);
        };
        std::string difference = "no grab";
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            const Image got = server_->Grab(window_);
            if (got.width != width || got.height != height) {
                difference = "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
                continue;
            }
            std::size_t count = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::optional<vga::Point> p = vga::FramePixelAt(layout, x, y);
                    if (p && animated(*p)) continue;
                    const std::uint8_t* shown =
                        &got.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                    const std::uint8_t black[3] = {0, 0, 0};
                    const std::uint8_t* want =
                        p ? &frame.rgb[(static_cast<std::size_t>(p->y) * 720 + p->x) * 3] : black;
                    if (std::equal(shown, shown + 3, want)) continue;
                    if (count++ == 0) {
                        difference = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                     (p ? " (frame " + std::to_string(p->x) + "," +
                                              std::to_string(p->y) + ")"
                                        : " (border)");
                    }
                }
            }
            if (count == 0) return ::testing::AssertionSuccess();
            difference = std::to_string(count) + " pixels differ, the first " + difference;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << difference;
    }
    pid_t pid_ = -1;
    Window window_ = 0;
};

TEST_F(Probe, KeysArriveAsBiosKeystrokesAndNoHostKeyTakesOneOfTheMagazines) {
    // A first key, once it has arrived, shows the window takes keys (and has taken its focus,
    // with the keyboard's state at that moment). Then: Alt+Return is the host's full-screen key;
    // Ctrl+Up is no keystroke for the standard BIOS call; Alt+F4 and Escape reach the program.
    server_->Keys("z");
    ASSERT_EQ(KeysAfter(1), "7A ");
    server_->Keys("a shift+a ctrl+a Up Prior Home F1 alt+F1 alt+Return ctrl+Up alt+F4 F10 Escape");
    EXPECT_EQ(KeysAfter(19), "7A 61 41 01 00 48 00 49 00 47 00 3B 00 68 00 6B 00 44 1B ");
    server_->Keys("alt+Return");  // back from full screen
}

TEST_F(Probe, AfterTheEndTheWindowStaysUntilAClickThenTheExitCodeIsTheProgramsAndTheHookRan) {
    server_->Keys("q");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && server_->Title(window_).find("ended") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(server_->Title(window_),
              "ZUK #3 - ended (exit code 7): press a key or close the window");
    EXPECT_TRUE(Exists("hook-ran"));
    EXPECT_EQ(server_->WaitExit(pid_, 1), -1) << "the window closed by itself";
    // A click is a key here (another test ends the window with a key).
    server_->Xdotool("mousemove --window " + std::to_string(window_) + " 100 100 click 1");
    const int status = server_->WaitExit(pid_, 10);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(Probe, CtrlCIsCtrlBreakAndTheCloseButtonEndsTheLingeringWindowWithTheCode) {
    server_->Keys("ctrl+c");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && server_->Title(window_).find("ended") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(server_->Title(window_).find("exit code 255"), std::string::npos);
    server_->Close(window_);
    const int status = server_->WaitExit(pid_, 10);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST_F(Probe, ClosingWhileTheProgramRunsRunsTheExitHookAndEndsAsAHangUp) {
    server_->Close(window_);
    const int status = server_->WaitExit(pid_, 10);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    EXPECT_TRUE(Exists("hook-ran"));
}

// Any size the window gets, as a tiling window manager or none gives it (the minimum size is only
// a hint): centred at the largest whole scale that fits, or shrunk by dropping whole rows and
// columns; and no X error on standard error.
TEST_F(Probe, AnySizeTheWindowGetsIsDrawnCentredOrShrunkAndNothingIsPrinted) {
    const Image frame = ScaleOneFrame();
    ASSERT_EQ(frame.width, 720);
    // Inside the 1024x768 screen, where the server keeps the window's pixels.
    server_->Xdotool("windowmove " + std::to_string(window_) + " 0 0");
    const struct {
        int width, height;
        vga::Layout layout;
    } sizes[] = {
        // clang-format off
        {1000, 600, {{1}, 140, 100}},                       // scale 1, black all round
        {300, 200,  {{1, false, false, 300, 166}, 0, 17}},   // shrunk
        {500, 700,  {{1, false, false, 500, 277}, 0, 211}},  // shrunk, black above and below
        {719, 400,  {{1, false, false, 719, 399}, 0, 0}},    // a column short
        {720, 400,  {{1}, 0, 0}},                            // back
        // clang-format on
    };
    for (const auto& size : sizes) {
        server_->Xdotool("windowsize " + std::to_string(window_) + " " +
                         std::to_string(size.width) + " " + std::to_string(size.height));
        EXPECT_TRUE(ShowsLaidOut(frame, size.width, size.height, size.layout))
            << size.width << "x" << size.height;
    }
    EXPECT_EQ(server_->WaitExit(pid_, 0), -1) << "the probe ended";
    EXPECT_EQ(server_->Stderr(pid_), "");
}

// Without a window manager nobody grants the full screen that Alt+Enter asks for, and SDL takes
// the window for the screen's size: the picture is still laid out for the window's real size, in
// full screen and back from it.
TEST_F(Probe, AltEnterWithoutAWindowManagerDrawsTheWindowAtItsRealSize) {
    const Image frame = ScaleOneFrame();
    ASSERT_EQ(frame.width, 720);
    server_->Xdotool("windowmove " + std::to_string(window_) + " 0 0");
    server_->Xdotool("windowsize " + std::to_string(window_) + " 800 500");
    const vga::Layout centred{{1}, 40, 50};
    ASSERT_TRUE(ShowsLaidOut(frame, 800, 500, centred));
    // A key after each toggle: once it has arrived, the toggle is done.
    server_->Keys("alt+Return z");
    ASSERT_EQ(KeysAfter(1), "7A ");
    EXPECT_TRUE(ShowsLaidOut(frame, 800, 500, centred)) << "in full screen";
    server_->Keys("alt+Return y");
    ASSERT_EQ(KeysAfter(2), "7A 79 ");
    EXPECT_TRUE(ShowsLaidOut(frame, 800, 500, centred)) << "back from full screen";
    EXPECT_EQ(server_->Stderr(pid_), "");
}

TEST_F(Probe, BlinkingTextAndTheCursorAnimateWithoutInput) {
    // The blinking X at cell (3, 3) and the cursor's scan lines 13-14 at cell (5, 5), each seen
    // on and off within a second.
    bool xOn = false, xOff = false, cursorOn = false, cursorOff = false;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline && !(xOn && xOff && cursorOn && cursorOff)) {
        const Image image = server_->Grab(window_);
        if (image.width != 720) continue;
        bool ink = false;
        for (int y = 32; y < 48; ++y) {
            for (int x = 18; x < 27; ++x) ink |= image.rgb[(y * 720 + x) * 3] != 0;
        }
        (ink ? xOn : xOff) = true;
        const bool cursor = image.rgb[((4 * 16 + 13) * 720 + 4 * 9) * 3] != 0;
        (cursor ? cursorOn : cursorOff) = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_TRUE(xOn && xOff) << "blink on " << xOn << " off " << xOff;
    EXPECT_TRUE(cursorOn && cursorOff) << "cursor on " << cursorOn << " off " << cursorOff;
}

}  // namespace

// ---- The screenshot key ----

namespace {

// The files in `folder` (5 s at most for one to come); empty when none came.
std::vector<std::string> FilesIn(const std::string& folder) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        const std::string names = ShellLine("ls -A '" + folder + "'");
        if (!names.empty() || Clock::now() >= deadline) {
            std::vector<std::string> files;
            std::istringstream lines(names);
            for (std::string line; std::getline(lines, line);) files.push_back(line);
            return files;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

// Ctrl+F5 saves the screen as it stands, as zukrun's shot saves it (here in 4:3), into the
// pictures folder the environment names; the title says where, then is the window's again.
TEST_F(RealWindow, CtrlF5SavesTheScreenInThePicturesFolderAndTheTitleSaysWhere) {
    const std::string dir = server_->dir() + "/";
    std::ofstream(dir + "shot.zukrun") << "shot --aspect=4:3 setup.png\n";
    ASSERT_EQ(ShellLine("cd " + dir + " && " ZUKRUN_PATH " -C " ZUK_ISSUE_DIR " shot.zukrun"),
              "exit running");
    ASSERT_EQ(::mkdir((dir + "pictures").c_str(), 0755), 0);
    server_->Start(
        "/bin/sh",
        {"-c", "XDG_PICTURES_DIR=" + dir + "pictures exec " ZUK3_PATH " --window --aspect=4:3"},
        ZUK_ISSUE_DIR);
    const Window window = server_->FindWindow();
    ASSERT_NE(window, 0u) << "no window";
    const Image setup = LoadPng(dir + "setup.png");
    ASSERT_TRUE(server_->Shows(window, setup));
    server_->Keys("ctrl+F5");
    const std::vector<std::string> saved = FilesIn(dir + "pictures");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind("zuk3-", 0), 0u) << saved[0];
    EXPECT_EQ(LoadPng(dir + "pictures/" + saved[0]), setup);
    EXPECT_EQ(server_->Title(window), "ZUK #3 - saved " + dir + "pictures/" + saved[0]);
    // Two seconds later the title is the window's again; the screen is as it was.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && server_->Title(window) != "ZUK #3") {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(server_->Title(window), "ZUK #3");
    EXPECT_TRUE(server_->Shows(window, setup));
}

// The key is the window's: the program never reads it. A folder that cannot be written: one line
// on stderr, and the title and the program go on as they were.
TEST_F(RealWindow, CtrlF5NeverReachesTheProgramAndAFolderThatCannotBeWrittenIsSaid) {
    const std::string dir = server_->dir() + "/";
    const pid_t probe = server_->Start(
        "/bin/sh",
        {"-c", "XDG_PICTURES_DIR=" + dir + "missing exec " PROBE_PATH " 2>" + dir + "said"}, dir);
    const Window window = server_->FindWindow();
    ASSERT_NE(window, 0u) << "no window";
    server_->Keys("ctrl+F5 z");
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline && ReadFile(dir + "keys").empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ReadFile(dir + "keys"), "7A ");
    EXPECT_EQ(server_->Title(window), "ZUK #3");
    const std::string said = ReadFile(dir + "said");
    EXPECT_EQ(said.rfind("zuk3: cannot save the picture: " + dir + "missing/zuk3-", 0), 0u) << said;
    EXPECT_NE(said.find(".png: No such file or directory\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(::access((dir + "missing").c_str(), F_OK), 0);
    server_->Keys("q space");
    const int status = server_->WaitExit(probe, 10);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
}
