// Running a shell command from a test or a benchmark and taking what it prints.
#pragma once

#include <cstdio>
#include <string>

namespace zuktest {

// Runs `command` through sh with its standard error dropped; returns its standard output.
inline std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Shell's output without its trailing newlines: a one-line answer as a value.
inline std::string ShellLine(const std::string& command) {
    std::string out = Shell(command);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace zuktest
