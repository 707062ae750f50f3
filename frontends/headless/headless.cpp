// The headless front end: scripted steps taken at the program's waits, on a virtual clock.
#include "frontends/headless/headless.h"

#include <csignal>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace headless {

namespace {

using platform::Nanos;

// Holds the virtual time of the latest batch of steps, or of the program's end once Run returns.
Nanos stepTime = 0;  // see StepTime()
std::vector<std::string> sectionsShown;  // see SectionsShown()

// The run time calls Wait at each of the program's waits, and steps run only inside Wait, so the
// program sees their effects when its wait returns.
class ScriptFrontEnd final : public platform::FrontEnd {
  public:
    ScriptFrontEnd(std::vector<Step> steps, WaitWatcher watcher)
        : steps_(std::move(steps)), watcher_(std::move(watcher)) {}

    Nanos Wait(const platform::WaitRequest& request) override {
        // The watcher sees each wait's start time before any step runs.
        if (watcher_) watcher_(request.now);
        Nanos now = request.now;
        for (;;) {
            if (condition_ == Condition::None) {
                TakeSteps(now);
                continue;
            }
            // A pending key ends a key wait at once, even in the middle of a sleep, without moving
            // the clock.
            if (request.forKey && KeyPending(request)) return now;
            if (condition_ == Condition::Until) {
                // The program's wait ends before the sleep does, so time jumps to the wait's end
                // and the sleep stays in force. For example, Sleep(100) at 0 followed by a wait to
                // 30 ms returns 30 ms; a later wait to 130 ms moves the clock to 100 ms and takes
                // the next steps there.
                if (request.until <= target_) return std::max(request.until, now);
                now = std::max(now, target_);
                condition_ = Condition::None;
                continue;
            }
            // Idle: a wait for a key with none pending is the point where the program idles.
            if (request.forKey) {
                condition_ = Condition::None;
                continue;
            }
            // While idle, any wait that is not for a key passes with the clock at its end.
            return request.until;
        }
    }

    void SectionShown(std::string_view section) override { sectionsShown.emplace_back(section); }

    // The steps left once the program has ended: the calls run on its final state.
    void RunRemainingCalls() {
        // Only Call steps run here; leftover keys, mouse events, idles and sleeps are dropped.
        while (next_ < steps_.size()) {
            Step& step = steps_[next_++];
            if (step.kind == Step::Kind::Call && step.call) step.call();
        }
    }

  private:
    // None means steps remain to be taken; Idle runs the program until it waits for a key with
    // none pending; Until runs it until virtual time target_.
    enum class Condition { None, Idle, Until };

    // A key (or Ctrl-Break) ends any wait for a key; a mouse event ends one of a poll loop.
    static bool KeyPending(const platform::WaitRequest& request) {
        return platform::KeystrokesWaiting() > 0 || platform::BreakPending() ||
               (request.keyPoll && platform::MouseEventWaiting());
    }

    // Takes steps until one of them lets the program run again (idle or sleep).
    void TakeSteps(Nanos now) {
        stepTime = now;
        while (next_ < steps_.size()) {
            Step& step = steps_[next_++];
            switch (step.kind) {
                case Step::Kind::Key:
                    // A keystroke of 0 stands for Ctrl-Break, as CtrlBreak() builds it.
                    if (step.keystroke == 0) {
                        platform::RaiseBreak();
                    } else {
                        platform::PushKeystroke(step.keystroke);
                    }
                    break;
                case Step::Kind::Mouse:
                    platform::PushMouseEvent(step.mouse);
                    break;
                case Step::Kind::Call:
                    if (step.call) step.call();
                    break;
                case Step::Kind::Idle:
                    condition_ = Condition::Idle;
                    return;
                case Step::Kind::Sleep:
                    condition_ = Condition::Until;
                    target_ = now + static_cast<Nanos>(step.ms) * platform::kNanosPerMs;
                    return;
            }
        }
        // Out of steps: the program runs on until it idles, and is then ended as a hang-up would
        // end it.
        if (finishing_) throw platform::ProgramExit{platform::SignalExitCode(SIGHUP), 0, SIGHUP};
        // When the steps first run out, the program gets one more idle; the next time, it is ended
        // with the hang-up exit code and signal.
        finishing_ = true;
        condition_ = Condition::Idle;
    }

    std::vector<Step> steps_;
    WaitWatcher watcher_;
    std::size_t next_ = 0;
    Condition condition_ = Condition::None;
    bool finishing_ = false;
    // The virtual time at which the current Sleep ends.
    Nanos target_ = 0;
};

// The entry of the run in progress: the run time starts a program through a plain function.
const std::function<void()>* currentEntry = nullptr;

// RunProgram takes a plain function, so this calls the std::function that Run put in currentEntry.
void RunCurrentEntry() {
    (*currentEntry)();
}

}  // namespace

Step Key(std::uint16_t keystroke) {
    return Step{Step::Kind::Key, keystroke, 0, {}};
}
Step CtrlBreak() {
    return Step{Step::Kind::Key, 0, 0, {}};
}
Step Mouse(const platform::MouseEvent& event) {
    return Step{Step::Kind::Mouse, 0, 0, {}, event};
}
Step Idle() {
    return Step{Step::Kind::Idle, 0, 0, {}};
}
Step Sleep(unsigned ms) {
    return Step{Step::Kind::Sleep, 0, ms, {}};
}
Step Call(std::function<void()> call) {
    return Step{Step::Kind::Call, 0, 0, std::move(call)};
}

namespace {
platform::MouseEvent MouseAt(platform::MouseEvent::Kind kind, int column, int row,
                             platform::MouseButton button = platform::MouseButton::Left) {
    // Column and row are cast to 8 bits, so values outside 0 to 255 wrap around; the field after
    // the button is left at 0.
    return {kind, button, 0, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
}
}  // namespace

std::vector<Step> Click(int column, int row, platform::MouseButton button) {
    using Kind = platform::MouseEvent::Kind;
    return {Mouse(MouseAt(Kind::Press, column, row, button)),
            Mouse(MouseAt(Kind::Release, column, row, button))};
}

// Presses at the start, makes one move to the end and releases there, always with the left button.
std::vector<Step> Drag(int column, int row, int toColumn, int toRow) {
    using Kind = platform::MouseEvent::Kind;
    return {Mouse(MouseAt(Kind::Press, column, row)), Mouse(MouseAt(Kind::Move, toColumn, toRow)),
            Mouse(MouseAt(Kind::Release, toColumn, toRow))};
}

Step Wheel(int notches) {
    platform::MouseEvent event{platform::MouseEvent::Kind::Wheel};
    event.notches = static_cast<std::int16_t>(notches);
    return Mouse(event);
}

// Both carriage return and line feed become Enter, so a CR LF pair gives two Enters; characters
// that ForChar maps to 0 are skipped.
std::vector<Step> Type(const std::string& text) {
    std::vector<Step> steps;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            steps.push_back(Key(platform::keys::Enter));
        } else if (std::uint16_t k = platform::keys::ForChar(c)) {
            steps.push_back(Key(k));
        }
    }
    return steps;
}

Result Run(const std::function<void()>& entry, std::vector<Step> steps,
           platform::MachineConfig config, WaitWatcher watcher) {
    platform::ResetMachine(config);
    sectionsShown.clear();
    ScriptFrontEnd frontEnd(std::move(steps), std::move(watcher));
    platform::AttachFrontEnd(&frontEnd);
    // The outer entry is saved and restored, so a Run made inside a step's call leaves it in place
    // when it returns.
    const std::function<void()>* outer = std::exchange(currentEntry, &entry);
    const platform::ProgramResult result = platform::RunProgram(RunCurrentEntry);
    currentEntry = outer;
    platform::AttachFrontEnd(nullptr);
    // Calls left over after the end see the time at which the program ended.
    stepTime = platform::Now();
    frontEnd.RunRemainingCalls();
    // The second field is true only when the program ended without a signal, which is not the case
    // after the hang-up from running out of steps.
    return Result{result.code, result.signal == 0, result.messages};
}

Nanos StepTime() {
    return stepTime;
}

const std::vector<std::string>& SectionsShown() {
    return sectionsShown;
}

std::vector<std::string> ScreenRows() {
    const std::uint8_t* page = platform::DisplayedTextMemory();
    std::vector<std::string> rows;
    for (int r = 0; r < platform::kTextRows; ++r) {
        std::string row;
        for (int c = 0; c < platform::kTextColumns; ++c) {
            const std::uint8_t ch = page[r * platform::kRowBytes + c * platform::kCellBytes];
            cp437::AppendUtf8(row, cp437::TextGlyph(ch));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Two upper-case hex digits per cell, high nibble first: attribute 0x1F gives "1F".
std::vector<std::string> AttrRows() {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint8_t* page = platform::DisplayedTextMemory();
    std::vector<std::string> rows;
    for (int r = 0; r < platform::kTextRows; ++r) {
        std::string row;
        for (int c = 0; c < platform::kTextColumns; ++c) {
            const std::uint8_t a = page[r * platform::kRowBytes + c * platform::kCellBytes + 1];
            row += kHex[a >> 4];
            row += kHex[a & 15];
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string CursorText() {
    const platform::CursorState c = platform::Cursor();
    char text[96];
    std::snprintf(text, sizeof text, "cursor %d %d %d %d %s", c.column, c.row, c.startLine,
                  c.endLine, c.visible() ? "visible" : "hidden");
    return text;
}

std::vector<std::string> PaletteLines() {
    std::vector<std::string> lines;
    for (int n = 0; n < 16; ++n) {
        const platform::Rgb rgb = platform::TextColorRgb(n);
        lines.push_back(std::to_string(n) + " " + std::to_string(rgb.r) + " " +
                        std::to_string(rgb.g) + " " + std::to_string(rgb.b));
    }
    return lines;
}

// Column and row are 1-based and must lie on the page; (1, 1) reads byte 1 of the page.
std::uint8_t AttrAt(int column, int row) {
    return platform::DisplayedTextMemory()[(row - 1) * platform::kRowBytes +
                                           (column - 1) * platform::kCellBytes + 1];
}

std::string TextAt(int column, int row, int length) {
    const std::uint8_t* page = platform::DisplayedTextMemory();
    std::string text;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t ch =
            page[(row - 1) * platform::kRowBytes + (column - 1 + i) * platform::kCellBytes];
        // Bytes 0x00 and 0xFF read as spaces and the rest map through kToUnicode, whereas
        // ScreenRows uses TextGlyph.
        cp437::AppendUtf8(text, (ch == 0x00 || ch == 0xFF) ? U' ' : cp437::kToUnicode[ch]);
    }
    return text;
}

}  // namespace headless
