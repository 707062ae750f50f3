// zukpack's check and unpack on any data file. The check must finish with each problem on a line
// of the file; unpack's plan, written as an index and read back, must build the very same bytes
// again (the promise that lets a foreign file be edited as sources).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/zukpack/check.h"
#include "tools/zukpack/layout.h"
#include "tools/zukpack/pack.h"

namespace {

// Entries that build the same piece (count and end bytes matter only when given).
bool SameEntry(const zukpack::IndexEntry& a, const zukpack::IndexEntry& b) {
    return a.kind == b.kind && a.name == b.name && a.source == b.source &&
           a.terminator == b.terminator && a.hasCount == b.hasCount &&
           (!a.hasCount || a.countBytes == b.countBytes) && a.hasEnd == b.hasEnd &&
           (!a.hasEnd || a.endBytes == b.endBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::size_t lines = zukpack::LineIndex(bytes).size();
    for (const zukpack::Problem& p : zukpack::CheckDataFile(bytes, "f.dat")) {
        FUZZ_CHECK(p.line <= lines, "a problem on a line the file does not have");
        FUZZ_CHECK(!p.what.empty(), "a problem without a message");
    }

    const zukpack::UnpackPlan plan = zukpack::PlanUnpack(bytes, "f.dat");
    std::vector<zukpack::IndexEntry> entries;
    zukpack::ProblemList problems;
    FUZZ_CHECK(zukpack::ParseIndex(plan.index, "index.txt", entries, problems),
               "unpack wrote an index it cannot read back");
    FUZZ_CHECK(entries.size() == plan.pieces.size(), "the index lost or gained a piece");
    std::string rebuilt;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(SameEntry(entries[i], plan.pieces[i].first),
                   "an index line reads back as another entry");
        FUZZ_CHECK(
            zukpack::AppendEntry(entries[i], plan.pieces[i].second, "source", rebuilt, problems),
            "an unpacked piece does not build");
    }
    FUZZ_CHECK(rebuilt == bytes, "unpacking and building again changed the file");
    return 0;
}
