// What the program shows its reader, by name, for the front ends that can say it in a place of
// their own: the web page names the open section of the issue in its address, so that the
// browser's Back and a link can reach it. The PC had no such service; nothing the program sees
// depends on it, and a front end is told nothing the screen does not show.
#pragma once

#include <string_view>

namespace platform {

// Called by the views: the section `section` of the issue data file is on the screen from now
// on (the article viewer's text, an ANSI picture); "" once the view has closed.
void ShowingSection(std::string_view section);

}  // namespace platform
