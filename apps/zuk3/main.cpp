// zuk3: the magazine in the user's terminal.
#include "control/main_sequence.h"
#include "frontends/terminal/terminal.h"

int main() {
    return terminal::RunInTerminal(&control::ZukMain, "zuk3");
}
