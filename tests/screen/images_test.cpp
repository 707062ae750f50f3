// The pictures shown whole and the title scroll.
#include "assets/images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/shared.h"
#include "platform/console.h"
#include "frontends/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/images.h"

namespace {

namespace console = platform::console;
using headless::Call;
using headless::Key;
using headless::Sleep;

const std::uint8_t* Text() {
    return platform::TextMemory(platform::kColorTextSegment);
}

TEST(Images, ShortPicturesLeaveTheRowsBelowThem) {
    headless::Run(
        [] {
            console::GotoXY(1, 23);
            console::Write("C:\\ZUK3>zuk3");
            console::GotoXY(1, 25);
            console::Write("row 25");
            screen::ShowSetupScreen();
        },
        {});
    EXPECT_EQ(std::memcmp(Text(), assets::SetupScreen.data(), 3520), 0);
    EXPECT_EQ(headless::TextAt(1, 23, 12), "C:\\ZUK3>zuk3");
    EXPECT_EQ(headless::TextAt(1, 25, 6), "row 25");
}

TEST(Images, FullPicturesReplaceEveryCell) {
    using Show = void (*)();
    const std::pair<Show, const std::uint8_t*> cases[] = {
        {screen::ShowMainMenuScreen, assets::MainMenuScreen.data()},
        {screen::ShowSubMenuScreen, assets::SubMenuScreen.data()},
        {screen::ShowViewerScreen, assets::ViewerScreen.data()},
    };
    for (const auto& [show, image] : cases) {
        platform::ResetMachine();
        console::TextBackground(4);
        console::ClrScr();
        show();
        EXPECT_EQ(std::memcmp(Text(), image, 4000), 0);
    }
    platform::ResetMachine();
    screen::ShowClosingScreen();
    EXPECT_EQ(std::memcmp(Text(), assets::ClosingScreen.data(), 3680), 0);
}

// The visible rows after scroll step k are picture rows k+1 .. k+25.
bool ShowsPictureFromRow(int firstRow) {
    const std::uint8_t* picture = assets::IntroPicture.data();
    for (int row = 0; row < 25; ++row) {
        const int pictureRow = firstRow + row;  // 1-based
        if (pictureRow > 72) return false;
        if (std::memcmp(Text() + row * 160, picture + (pictureRow - 1) * 160, 160) != 0)
            return false;
    }
    return true;
}

TEST(TitleScroll, ClimbsOneRowPerStepThenWaitsForAKey) {
    static std::vector<bool> stepShown;
    stepShown.clear();
    std::vector<headless::Step> steps;
    // Each step ends with a 3 ms delay; sample in the middle of the delays.
    steps.push_back(Sleep(1));
    for (int k = 1; k <= 47; ++k) {
        steps.push_back(Call([] {
            const int step = static_cast<int>(stepShown.size()) + 1;
            stepShown.push_back(ShowsPictureFromRow(step + 1));
        }));
        steps.push_back(Sleep(3));
    }
    steps.push_back(Key(platform::keys::ForChar('q')));
    headless::Run([] { screen::ScrollIntroPicture(); }, steps);
    ASSERT_EQ(stepShown.size(), 47u);
    for (int k = 1; k <= 47; ++k) EXPECT_TRUE(stepShown[k - 1]) << "step " << k;
    EXPECT_TRUE(ShowsPictureFromRow(48));
    // The picture's six trailing zero bytes lie just below the visible screen.
    for (int i = 4000; i < 4006; ++i) EXPECT_EQ(Text()[i], 0) << i;
    EXPECT_EQ(screen::Shared.LastKey, 'q');
}

TEST(TitleScroll, AKeyDuringTheScrollEndsTheWaitOnlyAfterStep47) {
    static platform::Nanos endTime;
    headless::Run(
        [] {
            screen::ScrollIntroPicture();
            endTime = platform::Now();
        },
        {Key(platform::keys::Down), Sleep(1000)});
    EXPECT_EQ(endTime, 47 * 3 * platform::kNanosPerMs);
    EXPECT_EQ(screen::Shared.LastKey, 0);  // an extended key: its scan code stays with the key reader
    EXPECT_TRUE(console::KeyPressed());
    EXPECT_EQ(console::ReadKey(), 80);
}

}  // namespace
