// A program for the tests of the input path: it reads keys and mouse events in one poll loop, as
// the magazine's loops do, and says what it read in which order.
#pragma once

#include <string>

namespace zuktest {

// Reads until the key 'q' and returns the log: each key byte in hex ("61 ", an extended key as
// "00 50 "), each mouse event as its kind's letter (Press, Release, Move, Wheel) and its cell
// ("P5,6 ").
std::string LogInputUntilQ();

}  // namespace zuktest
