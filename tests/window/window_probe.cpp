// window_probe: a small program run through the real window front end, for the tests under Xvfb.
// It draws a title, a blinking X and the normal cursor, then writes each key it reads to the file
// "keys" (hex bytes, as the key reader gives them: an extended key is 00 then its scan code) until
// it reads 'q', and ends with code 7. Its exit hook leaves the file "hook-ran". Both files go to
// the current directory.
#include <cstdio>

#include "frontends/window/window.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace {

namespace console = platform::console;

void PutText(int column, int row, const char* text, std::uint8_t attr) {
    std::uint8_t* page = platform::DisplayedTextMemory();
    for (int i = 0; text[i] != '\0'; ++i) {
        page[((row - 1) * 80 + column - 1 + i) * 2] = static_cast<std::uint8_t>(text[i]);
        page[((row - 1) * 80 + column - 1 + i) * 2 + 1] = attr;
    }
}

void Probe() {
    platform::ExitHook() = [] {
        if (std::FILE* f = std::fopen("hook-ran", "w")) std::fclose(f);
    };
    PutText(1, 1, " PROBE WINDOW ", 0x1F);
    PutText(3, 3, "X", 0x8E);  // blinking yellow on black
    console::GotoXY(5, 5);
    platform::Registers r;
    r.ax = 0x0100;
    r.cx = 0x0607;  // the BIOS underline
    platform::VideoBios(r);
    std::FILE* keys = std::fopen("keys", "w");
    for (;;) {
        const std::uint8_t key = console::ReadKey();
        std::fprintf(keys, "%02X ", key);
        std::fflush(keys);
        if (key == 'q') break;
    }
    std::fclose(keys);
    platform::EndProgram(7);
}

}  // namespace

int main() {
    return window::RunInWindow(&Probe, "window_probe", {});
}
