// zuk3: the magazine in the user's terminal.
#include "control/main_sequence.h"
#include "frontends/terminal/terminal.h"
#include "usage.h"

int main(int argc, char** argv) {
    if (zuk3::AnsweredInformationRequest(argc, argv)) return 0;
    return terminal::RunInTerminal(&control::ZukMain, "zuk3");
}
