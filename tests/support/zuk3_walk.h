// How a run on a terminal walks zuk3: the bytes of its keys, the marks of its full-screen frames,
// the texts its screens show and the Downs between their entries. For the benchmarks that drive
// zuk3 on a pseudo-terminal.
#pragma once

#include <string>
#include <string_view>

namespace zuktest::walk {

inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";
// The end of every frame, and the end of full-screen mode.
inline constexpr std::string_view kFrameEnd = "\x1b[?2026l";
inline constexpr std::string_view kLeave = "\x1b[?1049l";

inline constexpr std::string_view kSetupText = "No Sound";
inline constexpr std::string_view kTitleText = "press any key";
inline constexpr std::string_view kMenuText = "WWW Reviews";
// An article's line counter on its first page, and one line down.
inline constexpr std::string_view kArticleTop = "[16/";
inline constexpr std::string_view kArticleNext = "[17/";
// No Sound is the seventh card of the setup dialog; the main menu's bar starts on its first
// entry, and WWW Reviews, an article, is four below.
inline constexpr int kDownsToNoSound = 6;
inline constexpr int kDownsToArticle = 4;

// `bytes` `times` over.
inline std::string Repeat(std::string_view bytes, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += bytes;
    return out;
}

}  // namespace zuktest::walk
