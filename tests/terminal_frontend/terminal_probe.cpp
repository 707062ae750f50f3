// terminal_probe: small programs run through the real terminal front end, for the end-to-end
// tests under tmux. Each draws the way the magazine does (text memory, DAC fades on the retrace,
// console writes, key reads) without needing the files.
//
//   terminal_probe picture   fade in a picture, wait for a key, show a closing screen with the
//                            cursor on row 5, end with code 0; the exit hook writes "hook-ran"
//   terminal_probe crash     as picture, but the key makes the program abort()
//   terminal_probe fades     the picture faded in and out on the retrace for ever, reading no key
//   terminal_probe stdout    write "to standard output" through DOS standard output, end
//   terminal_probe pipe      show "PIPED PICTURE", write "to standard output" through DOS standard
//                            output, wait for a key, end
//   terminal_probe busy      show "BUSY" on row 2 and wait on the retrace for ever, reading no key
//   terminal_probe count     show "COUNTING", wait 1.5 s reading no key, then count Downs until
//                            'x' and write the count to the file "count"
//   terminal_probe flush     as count, with the keyboard flushed after the wait ("FLUSHED")
//   terminal_probe read DIR NAME
//                            show "READING", then read the file NAME of folder DIR through the
//                            DOS file service for ever (a file whose reads block holds it there)
//
// The probe writes its process id to the file "pid" in the current directory at start.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontends/terminal/terminal.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace {

namespace console = platform::console;

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
    platform::Registers r;
    r.ax = 0x0100;
    r.cx = static_cast<std::uint16_t>(start << 8 | end);
    platform::VideoBios(r);
}

void WaitRetrace() {
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) != 0) {
    }
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) == 0) {
    }
}

// Sets text colours 0-15 to their standard look scaled by step/steps.
void ScalePalette(int step, int steps) {
    static constexpr std::uint8_t kEntries[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                                  56, 57, 58, 59, 60, 61, 62, 63};
    for (std::uint8_t entry : kEntries) {
        const int bits = entry;
        const int r = ((bits >> 2) & 1) * 42 + ((bits >> 5) & 1) * 21;
        const int g = ((bits >> 1) & 1) * 42 + ((bits >> 4) & 1) * 21;
        const int b = (bits & 1) * 42 + ((bits >> 3) & 1) * 21;
        platform::OutPort(platform::kDacWriteIndexPort, entry);
        platform::OutPort(platform::kDacDataPort, static_cast<std::uint8_t>(r * step / steps));
        platform::OutPort(platform::kDacDataPort, static_cast<std::uint8_t>(g * step / steps));
        platform::OutPort(platform::kDacDataPort, static_cast<std::uint8_t>(b * step / steps));
    }
}

void PutText(std::uint8_t* page, int row, int column, const char* text, std::uint8_t attr) {
    for (int i = 0; text[i] != '\0'; ++i) {
        std::uint8_t* cell =
            page + (row - 1) * platform::kRowBytes + (column - 1 + i) * platform::kCellBytes;
        cell[0] = static_cast<std::uint8_t>(text[i]);
        cell[1] = attr;
    }
}

void WriteHookMarker() {
    if (std::FILE* f = std::fopen("hook-ran", "w")) std::fclose(f);
}

bool gCrashOnKey = false;

// The probe's picture, black until the palette is faded in.
void DrawPicture() {
    SetCursorShape(0x20, 0x00);
    ScalePalette(0, 16);
    std::uint8_t* page = platform::TextMemory(platform::kColorTextSegment);
    for (int i = 0; i < platform::kPageCells; ++i) {
        page[i * 2] = static_cast<std::uint8_t>(i % 7 == 0 ? 0xB1 : ' ');
        page[i * 2 + 1] = static_cast<std::uint8_t>(0x10 | (i % 15 + 1));
    }
    PutText(page, 12, 30, " PROBE PICTURE ", 0x4E);
}

void Fade(int from, int to) {
    for (int step = from; step != to;) {
        step += from < to ? 1 : -1;
        WaitRetrace();
        ScalePalette(step, 16);
    }
}

void Fades() {
    DrawPicture();
    for (;;) {
        Fade(0, 16);
        Fade(16, 0);
    }
}

void Picture() {
    platform::ExitHook() = &WriteHookMarker;
    DrawPicture();
    Fade(0, 16);
    console::ReadKey();
    if (gCrashOnKey) std::abort();
    console::TextColor(14);
    console::TextBackground(1);
    console::ClrScr();
    console::GotoXY(3, 2);
    console::Write("GOODBYE FROM THE PROBE");
    console::GotoXY(3, 3);
    console::Write("\xC9\xCD\xCD\xBB box \xB0\xB1\xB2\xDB");
    console::GotoXY(1, 5);
    SetCursorShape(6, 7);
    platform::EndProgram(0);
}

void Stdout() {
    const char text[] = "to standard output\r\n";
    platform::dos::WriteStdout(text, std::strlen(text));
}

void Piped() {
    console::GotoXY(30, 12);
    console::Write("PIPED PICTURE");
    console::Delay(100);
    Stdout();
    console::ReadKey();
}

void Busy() {
    console::GotoXY(1, 2);
    console::Write("BUSY");
    console::GotoXY(1, 3);
    for (;;) WaitRetrace();
}

void CountDowns(bool flush) {
    console::GotoXY(1, 2);
    console::Write("COUNTING");
    console::Delay(1500);
    if (flush) {
        platform::FlushKeyboard();
        console::Write(" FLUSHED");
    }
    int downs = 0;
    for (;;) {
        const std::uint8_t key = console::ReadKey();
        if (key == 'x') break;
        if (key == 0 && console::ReadKey() == platform::scan::Down) ++downs;
    }
    if (std::FILE* f = std::fopen("count", "w")) {
        std::fprintf(f, "%d", downs);
        std::fclose(f);
    }
}

void Count() {
    CountDowns(false);
}

void CountAfterFlush() {
    CountDowns(true);
}

std::string gReadName;

void ReadForEver() {
    console::GotoXY(1, 2);
    console::Write("READING");
    console::Delay(100);  // shown before the reads begin
    platform::dos::Handle file = platform::dos::kNoHandle;
    if (platform::dos::OpenRead(gReadName, file) != 0) {
        console::Write(" CANNOT OPEN");
        console::ReadKey();
        return;
    }
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        platform::dos::Read(file, buffer, sizeof buffer, got);
        if (got == 0) console::Delay(10);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (std::FILE* f = std::fopen("pid", "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
        std::fclose(f);
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "picture") return terminal::RunInTerminal(&Picture, "terminal_probe");
    if (mode == "crash") {
        gCrashOnKey = true;
        return terminal::RunInTerminal(&Picture, "terminal_probe");
    }
    if (mode == "fades") return terminal::RunInTerminal(&Fades, "terminal_probe");
    if (mode == "stdout") return terminal::RunInTerminal(&Stdout, "terminal_probe");
    if (mode == "pipe") return terminal::RunInTerminal(&Piped, "terminal_probe");
    if (mode == "busy") return terminal::RunInTerminal(&Busy, "terminal_probe");
    if (mode == "count") return terminal::RunInTerminal(&Count, "terminal_probe");
    if (mode == "flush") return terminal::RunInTerminal(&CountAfterFlush, "terminal_probe");
    if (mode == "read" && argc == 4 && ::chdir(argv[2]) == 0) {
        gReadName = argv[3];
        return terminal::RunInTerminal(&ReadForEver, "terminal_probe");
    }
    std::fprintf(stderr,
                 "usage: terminal_probe picture|crash|fades|stdout|pipe|busy|count|flush|"
                 "read DIR NAME\n");
    return 2;
}
