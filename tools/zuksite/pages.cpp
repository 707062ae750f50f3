// The site's pages as HTML text.
#include "tools/zuksite/pages.h"

#include "tools/zuksite/reflow.h"

namespace zuksite {

namespace {

constexpr char kIssue[] = "ZUK #3";
constexpr char kWhatItIs[] = "a DOS text-mode electronic magazine of 1996";

// "by AUTHOR" of a section, or its kind for a picture.
std::string Byline(const SitePage& page) {
    // A picture shows no author, so its kind takes the author's place both in the header under the
    // <h1> and in the meta description.
    return page.kind == reading::SectionKind::Ansi ? "an ANSI picture" : "by " + page.author;
}

// Where the page's entry stands in the menus: "in Articles", or "in the main menu".
std::string Where(const SitePage& page) {
    // An empty menu stands for the main menu; ContentsPage uses the same empty value to list such
    // pages at the top level, outside any nested list.
    return page.menu.empty() ? "in the main menu" : "in " + page.menu;
}

// The document up to <body>: `root` is the way from the page to the site's root ("" or "../").
std::string Head(const std::string& title, const std::string& description,
                 const std::string& root) {
    // Pages at the root (root "") reach the stylesheet under text/, while pages in text/ find it
    // beside them; the icon always sits at the root, so its path takes `root` itself.
    const std::string text = root.empty() ? "text/" : "";
    // Title and description pass through HtmlText, which maps CP437 to UTF-8 and escapes & < > ",
    // so a quote in a title cannot end the content attribute.
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           HtmlText(title) +
           "</title>\n"
           "<meta name=\"description\" content=\"" +
           HtmlText(description) +
           "\">\n"
           "<link rel=\"stylesheet\" href=\"" +
           text + kStylesheet +
           "\">\n"
           "<link rel=\"icon\" type=\"image/png\" sizes=\"32x32\" href=\"" +
           root +
           "icon-32.png\">\n"
           "</head>\n"
           "<body>\n";
}

constexpr char kEnd[] = "</body>\n</html>\n";

// The links of a section's page: the contents, the sections before and after it, the magazine.
std::string PageLinks(const std::vector<SitePage>& pages, std::size_t index,
                      const std::string& label) {
    // `label` goes in unescaped; SectionPage passes "Issue" and "Issue, at the end", which gives
    // the page's two nav landmarks distinct names.
    std::string html = "<nav aria-label=\"" + label + "\">\n";
    html += "<a href=\"../contents.html\">Contents</a>\n";
    // The first section gets no Previous link and the last no Next; with a single page only
    // Contents and the magazine link remain.
    if (index > 0) {
        const SitePage& before = pages[index - 1];
        // Neighbours live in the same text/ directory, so a bare NAME.html is enough; names go in
        // as they are, while titles are escaped.
        html += "<a rel=\"prev\" href=\"" + before.name +
                ".html\">Previous: " + HtmlText(before.title) + "</a>\n";
    }
    if (index + 1 < pages.size()) {
        const SitePage& after = pages[index + 1];
        html += "<a rel=\"next\" href=\"" + after.name + ".html\">Next: " + HtmlText(after.title) +
                "</a>\n";
    }
    // The magazine page is at the root and the fragment is the section's name: name "intro" gives
    // "../#intro".
    html += "<a href=\"../#" + pages[index].name + "\">Read it in the magazine</a>\n";
    return html + "</nav>\n";
}

// A section's page around `body`.
std::string SectionPage(const std::vector<SitePage>& pages, std::size_t index,
                        const std::string& body) {
    const SitePage& page = pages[index];
    // Example: title "Hello", author "Zed", menu "Articles" give "Hello, by Zed, in Articles of
    // ZUK #3, a DOS text-mode electronic magazine of 1996." The parts join unescaped here because
    // Head escapes the whole description.
    const std::string description = page.title + ", " + Byline(page) + ", " + Where(page) + " of " +
                                    kIssue + ", " + kWhatItIs + ".";
    // Section pages sit in text/, hence root "../"; the links appear both before and after <main>.
    return Head(page.title + " - " + kIssue, description, "../") +
           PageLinks(pages, index, "Issue") +
           "<main>\n"
           "<header class=\"f0 b7\">\n"
           "<h1>" +
           HtmlText(page.title) +
           "</h1>\n"
           "<p>" +
           HtmlText(Byline(page)) +
           "</p>\n"
           "</header>\n" +
           body + "</main>\n" + PageLinks(pages, index, "Issue, at the end") + kEnd;
}

}  // namespace

std::string TextPage(const std::vector<SitePage>& pages, std::size_t index,
                     const std::vector<std::string>& lines) {
    // The <pre> keeps every line as the viewer shows it; PreformattedHtml marks the prose and kept
    // blocks with spans, and the stylesheet uses them on narrow screens.
    return SectionPage(pages, index,
                       "<pre class=\"text f15 b1\">" + PreformattedHtml(lines) + "</pre>\n");
}

std::string PicturePage(const std::vector<SitePage>& pages, std::size_t index) {
    const SitePage& page = pages[index];
    // The image is NAME.png beside the page in text/, and 720x400 is the size of the frame
    // DrawPicture renders.
    return SectionPage(pages, index,
                       "<p class=\"picture\"><img src=\"" + page.name +
                           ".png\" width=\"720\" height=\"400\" alt=\"" + HtmlText(page.title) +
                           "\"></p>\n");
}

std::string ContentsPage(const std::vector<SitePage>& pages) {
    // The contents sits at the root, so root is "" and its one nav link, "./", leads to the
    // magazine page in the same directory.
    std::string html =
        Head(std::string("Contents - ") + kIssue,
             std::string("The contents of ") + kIssue + ", " + kWhatItIs +
                 ": its articles, interviews, reviews and ANSI pictures, each a page of its own.",
             "") +
        "<nav aria-label=\"Issue\">\n<a href=\"./\">Read it in the magazine</a>\n</nav>\n"
        "<main>\n"
        "<h1>" +
        std::string(kIssue) +
        ": contents</h1>\n"
        "<p>Issue #3 of the ZUK e-mag, " +
        kWhatItIs +
        ". Here is every section as text, in the order of the magazine's menus.</p>\n"
        "<ul class=\"contents\">\n";
    // `menu` names the group that is open now; because it starts empty, pages of the main menu at
    // the start are top-level items with no nested list.
    std::string menu;
    for (const SitePage& page : pages) {
        // A group opens whenever the menu differs from the previous page's, so pages must arrive
        // grouped: a menu that came back after another would get a second heading. Example: menus
        // "", "A", "A", "" give a top-level item, an "A" item holding a nested list of two, then
        // another top-level item.
        if (page.menu != menu) {
            // The open group's list and <li> are closed before the next group opens, which keeps
            // the nesting balanced.
            if (!menu.empty()) html += "</ul>\n</li>\n";
            if (!page.menu.empty()) html += "<li>" + HtmlText(page.menu) + "\n<ul>\n";
            menu = page.menu;
        }
        html += "<li><a href=\"text/" + page.name + ".html\">" + HtmlText(page.title) + "</a>, " +
                HtmlText(Byline(page)) + "</li>\n";
    }
    // Closes the last group when the list ends inside one.
    if (!menu.empty()) html += "</ul>\n</li>\n";
    return html + "</ul>\n</main>\n" + kEnd;
}

}  // namespace zuksite
