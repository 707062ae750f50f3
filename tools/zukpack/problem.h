// One finding of zukpack: an error (the magazine would fail or show the wrong thing) or a warning.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zukpack {

struct Problem {
    bool error = true;
    std::string file;
    std::size_t line = 0;  // 1-based; 0 when no single line is at fault
    std::string section;   // empty when no section is concerned
    std::string what;
};

// "FILE[:LINE]: [warning: ][section NAME: ]what", the one-line form zukpack prints.
inline std::string FormatProblem(const Problem& p) {
    std::string text = p.file;
    if (p.line != 0) text += ":" + std::to_string(p.line);
    text += ": ";
    if (!p.error) text += "warning: ";
    if (!p.section.empty()) text += "section " + p.section + ": ";
    return text + p.what;
}

inline bool HasError(const std::vector<Problem>& problems) {
    for (const Problem& p : problems) {
        if (p.error) return true;
    }
    return false;
}

}  // namespace zukpack
