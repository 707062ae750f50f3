// zuksite: the issue as plain HTML pages for the web site, written from the issue data file.
//
//   zuksite DATA_FILE SITE_DIR
//
// Writes SITE_DIR/contents.html and, in SITE_DIR/text/, a page per section of the issue
// (NAME.html) and a picture per ANSI section (NAME.png); the build puts the stylesheet
// text/zuk3.css beside them. Exit status 0 when every page was written, 1 when the data file
// cannot be read or a section cannot be shown (each reason on standard error), 2 on wrong usage.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "frontends/vga/png.h"
#include "frontends/vga/vga.h"
#include "tools/common/files.h"
#include "tools/zuksite/contents.h"
#include "tools/zuksite/pages.h"
#include "tools/zuksite/sections.h"

namespace {

namespace fs = std::filesystem;

// A data file larger than this is refused: the issue's is some hundred KiB.
constexpr std::size_t kMaxDataFile = 64u << 20;

int Fail(const std::string& what) {
    std::fprintf(stderr, "zuksite: %s\n", what.c_str());
    return 1;
}

// Writes the page of pages[index] into the folder `text`, and a picture's PNG beside it, from
// `file`, the bytes of the data file `dataFile`. Returns why it could not, or an empty string.
std::string WriteSectionPage(const std::string& dataFile, std::string_view file,
                             const fs::path& text, const std::vector<zuksite::SitePage>& pages,
                             std::size_t index) {
    const zuksite::SitePage& page = pages[index];
    std::string html;
    std::string why;
    if (page.kind == reading::SectionKind::Text) {
        std::vector<std::string> lines;
        why = zuksite::ReadTextLines(file, page.section, lines);
        if (!why.empty()) return dataFile + ": " + why;
        html = zuksite::TextPage(pages, index, lines);
    } else {
        std::string bytes;
        why = zuksite::ReadPictureBytes(file, page.section, page.terminator, bytes);
        if (!why.empty()) return dataFile + ": " + why;
        const std::vector<std::uint8_t> rgba = zuksite::DrawPicture(bytes);
        const fs::path png = text / (page.name + ".png");
        if (!vga::WritePng(png.string(), rgba.data(), vga::kFrameWidth, vga::kFrameHeight, why))
            return png.string() + ": " + why;
        html = zuksite::PicturePage(pages, index);
    }
    const fs::path path = text / (page.name + ".html");
    why = tools::WriteFileAtomically(path, html);
    return why.empty() ? why : path.string() + ": " + why;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs(
            "usage: zuksite DATA_FILE SITE_DIR   writes SITE_DIR/contents.html and a page "
            "per section of the issue in SITE_DIR/text/\n",
            stderr);
        return 2;
    }
    const std::string dataFile = argv[1];
    const fs::path site = argv[2];
    std::string file;
    if (const std::string why = tools::ReadRegularFile(dataFile, kMaxDataFile, file); !why.empty())
        return Fail(dataFile + ": " + why);
    std::error_code error;
    fs::create_directories(site / "text", error);
    if (error) return Fail((site / "text").string() + ": " + error.message());

    const std::vector<zuksite::SitePage> pages = zuksite::IssuePages();
    bool ok = true;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (const std::string why = WriteSectionPage(dataFile, file, site / "text", pages, i);
            !why.empty()) {
            Fail(why);
            ok = false;
        }
    }
    const fs::path contents = site / "contents.html";
    if (const std::string why = tools::WriteFileAtomically(contents, zuksite::ContentsPage(pages));
        !why.empty()) {
        Fail(contents.string() + ": " + why);
        ok = false;
    }
    return ok ? 0 : 1;
}
