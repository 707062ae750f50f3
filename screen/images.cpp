// Owns the built-in pictures' way to the screen: each Show* copies its picture to text memory, and
// the title scroll moves the intro picture up and reads the key that ends it.
#include "screen/images.h"

#include <cstring>

#include "assets/images.h"
#include "platform/console.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/shared.h"

namespace screen {

namespace {

// One plain copy of the whole picture to text memory offset 0, with no retrace wait.
template <std::size_t N>
void CopyToTextMemory(const std::array<std::uint8_t, N>& image) {
    std::memcpy(platform::TextMemory(platform::kColorTextSegment), image.data(), N);
}

constexpr int kScrollSteps = 47;
constexpr int kScrollMoveFrom = platform::kRowBytes;  // the move shifts text memory 160..11813 ...
constexpr int kScrollMoveBytes = 11654;  // ... to 0..11653: everything up one row

}  // namespace

void ShowSetupScreen() {
    CopyToTextMemory(assets::SetupScreen);
}
void ShowMainMenuScreen() {
    CopyToTextMemory(assets::MainMenuScreen);
}
void ShowSubMenuScreen() {
    CopyToTextMemory(assets::SubMenuScreen);
}
void ShowViewerScreen() {
    CopyToTextMemory(assets::ViewerScreen);
}
void ShowClosingScreen() {
    CopyToTextMemory(assets::ClosingScreen);
}

void ScrollIntroPicture() {
    std::uint8_t* text = platform::TextMemory(platform::kColorTextSegment);
    const auto& picture = assets::IntroPicture;
    for (int step = 1; step <= kScrollSteps; ++step) {
        // Picture row `step` lands on screen row 1 ...
        const std::size_t from = static_cast<std::size_t>(platform::kRowBytes) * (step - 1);
        std::memcpy(text, picture.data() + from, picture.size() - from);
        // ... and everything moves up one row, so row step + 1 ends on top.
        std::memmove(text, text + kScrollMoveFrom, kScrollMoveBytes);
        platform::console::Delay(3);
    }
    screen::Shared.LastKey = screen::ReadKeyOrClick();  // a click goes on as a key does
}

}  // namespace screen
