// zukpack check: a data file judged against every rule the magazine reads it by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/zukpack/problem.h"

namespace zukpack {

// Every problem of the data file `bytes` (named `file` in the messages), in file order, with the
// sections missing from it last.
ProblemList CheckDataFile(std::string_view bytes, const std::string& file);

}  // namespace zukpack
