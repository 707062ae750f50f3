// Finding the issue folder: the current folder, else the executable's, else the installed one.
#include "issue_folder.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace zuk3 {
namespace {

// True when `folder` holds the issue data file as the magazine's file open will find it there.
bool HoldsIssue(const std::string& folder) {
    return !platform::dos::RegularFileNamed(folder, "zuk3.dat").empty();
}

// The folder of the running executable, empty when the system does not say.
std::string ExecutableFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof path)) return {};
    const std::string_view exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(exe.substr(0, slash == 0 ? 1 : slash));
}

// The folders to look in, in order.
std::vector<std::string> Candidates() {
    std::vector<std::string> folders{"."};
    if (const std::string exe = ExecutableFolder(); !exe.empty()) {
        folders.push_back(exe);
        folders.push_back(exe + "/" + ZUK3_DATA_FROM_BIN);
    }
    folders.push_back(ZUK3_DATA_DIR);
    return folders;
}

}  // namespace

void EnterIssueFolder() {
    for (const std::string& folder : Candidates()) {
        if (!HoldsIssue(folder)) continue;
        if (folder != "." && ::chdir(folder.c_str()) != 0) {
            std::perror(("zuk3: " + folder).c_str());
        }
        return;
    }
}

}  // namespace zuk3
