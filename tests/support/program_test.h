// The fixture of every test that runs the magazine's code: each such test starts and ends on a
// machine just switched on, with the magazine's globals at their values at program start. The
// reset after the test also frees what its program left behind (snapshots, buffers), so every
// test ends clean under the leak checker.
//
//   using Snapshots = zuktest::ProgramTest;
//   TEST_F(Snapshots, ...) { headless::Run(...); ... }
#pragma once

#include <gtest/gtest.h>

#include "control/main_sequence.h"
#include "platform/machine.h"

namespace zuktest {

// The main menu as the main sequence starts it: the program's state at start, the screen
// services, the palette captured, colours 15 on 0, the cursor hidden, the main menu's picture with
// row 2 highlighted. Returns when the reader leaves the main menu.
void RunMainMenuAsTheSequenceDoes();

class ProgramTest : public ::testing::Test {
  protected:
    static void ResetProgram() {
        control::ResetProgramState();
        platform::ResetMachine();
    }
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ResetProgram(); }
};

}  // namespace zuktest
