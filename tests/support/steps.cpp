// The key steps shared by the tests.
#include "tests/support/steps.h"

#include "platform/keyboard.h"

namespace zuktest {

// Copies the parts in order; an empty list gives no steps.
Steps Join(std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// `times` copies of the same key step, all typed ahead; times 0 gives none.
Steps Press(std::uint16_t keystroke, int times) {
    return Steps(static_cast<std::size_t>(times), headless::Key(keystroke));
}

Steps Press(std::initializer_list<std::uint16_t> keystrokes) {
    Steps steps;
    for (const std::uint16_t k : keystrokes) steps.push_back(headless::Key(k));
    return steps;
}

// Each press is followed by an Idle, so 3 presses give 6 steps.
Steps PressEach(std::uint16_t keystroke, int times) {
    Steps steps;
    for (int i = 0; i < times; ++i) {
        steps.push_back(headless::Key(keystroke));
        steps.push_back(headless::Idle());
    }
    return steps;
}

Steps PressEach(std::initializer_list<std::uint16_t> keystrokes) {
    Steps steps;
    for (const std::uint16_t k : keystrokes) {
        steps.push_back(headless::Key(k));
        steps.push_back(headless::Idle());
    }
    return steps;
}

// OpenItem(0) is Enter alone; OpenItem(2) is Down, Down, Enter.
Steps OpenItem(int index) {
    return Join({Press(platform::keys::Down, index), Press(platform::keys::Enter)});
}

// No Sound is index 6, the seventh entry.
Steps ChooseNoSound() {
    return OpenItem(6);
}

}  // namespace zuktest
