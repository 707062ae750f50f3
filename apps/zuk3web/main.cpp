// zuk3web: the magazine in a web page. The files are packed with the page and appear in
// /issue of its file system.
#include "control/main_sequence.h"
#include "frontends/web/web.h"

int main() {
    return web::RunInBrowser(&control::ZukMain, "/issue");
}
