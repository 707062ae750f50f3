// zuk3's answers to --help and --version. Called by main before anything else runs.
#pragma once

namespace zuk3 {

// When the command line asks for the usage (--help, -h) or the version (--version), prints it on
// standard output and returns true: the program then ends with status 0 without starting. Any
// other command line returns false and prints nothing.
bool AnsweredInformationRequest(int argc, char** argv);

}  // namespace zuk3
