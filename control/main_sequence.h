// The magazine's main sequence: every phase once, in a fixed order.
#pragma once

namespace control {

// The program: from the data-file check through the sound setup, the title, the menus and the
// closing picture. Ends through platform::EndProgram or by returning (exit code 0).
// Run it with platform::RunProgram on a machine that has a front end attached.
void ZukMain();

// Puts every global of the magazine back to its value at program start (frees snapshots).
void ResetProgramState();

}  // namespace control
