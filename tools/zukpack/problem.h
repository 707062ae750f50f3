// One finding of zukpack: an error (the magazine would fail or show the wrong thing) or a warning;
// and the list of them a run keeps.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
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

// The most problems a run keeps and prints; past them, they are only counted. A file broken on
// every line would otherwise hold millions of them in memory and print them all.
inline constexpr std::size_t kMaxProblems = 1000;

// The problems of a run, in the order found: the first kMaxProblems whole, the rest counted.
class ProblemList {
  public:
    void push_back(Problem p) {
        hasError_ = hasError_ || p.error;
        if (kept_.size() < kMaxProblems) {
            kept_.push_back(std::move(p));
        } else {
            ++notKept_;
        }
    }
    // Adds the problems of `other`, kept and counted, after these.
    void Append(const ProblemList& other) {
        for (const Problem& p : other.kept_) push_back(p);
        notKept_ += other.notKept_;
        hasError_ = hasError_ || other.hasError_;
    }
    // The problems kept; a check sorts them by line.
    std::vector<Problem>& kept() { return kept_; }
    const std::vector<Problem>& kept() const { return kept_; }
    // The problems found past kMaxProblems.
    std::size_t notKept() const { return notKept_; }
    // True when any problem found, kept or not, is an error.
    bool hasError() const { return hasError_; }

    bool empty() const { return kept_.empty(); }
    std::size_t size() const { return kept_.size(); }
    const Problem& front() const { return kept_.front(); }
    const Problem& back() const { return kept_.back(); }
    std::vector<Problem>::const_iterator begin() const { return kept_.begin(); }
    std::vector<Problem>::const_iterator end() const { return kept_.end(); }

  private:
    std::vector<Problem> kept_;
    std::size_t notKept_ = 0;
    bool hasError_ = false;
};

inline bool HasError(const ProblemList& problems) {
    return problems.hasError();
}

}  // namespace zukpack
