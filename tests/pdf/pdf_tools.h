#pragma once
// Running the independent PDF readers (qpdf, poppler) from tests.

#include <array>
#include <cstdio>
#include <string>

namespace lumetra::pdf::testing {

struct ToolResult {
    int status = -1;
    std::string output;  // stdout
};

// Runs a shell command line and returns its exit status and standard output.
inline ToolResult RunTool(const std::string& command) {
    ToolResult r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool ToolAvailable(const std::string& name) {
    return RunTool("command -v " + name + " >/dev/null 2>&1 && echo yes").output == "yes\n";
}

}  // namespace lumetra::pdf::testing
