#pragma once
// The outside programs the tests check our outputs with (qpdf, poppler,
// pngcheck, djpeg, xmllint, ssconvert, ...): whether one is installed, and
// running a command line of them.

#include <gtest/gtest.h>

#include <string>

namespace lumetra::testing {

// True when `tool` is on PATH.
bool HaveTool(const std::string& tool);

// The Debian python3 whose modules (xlrd, PIL) the readers of our outputs
// use; the python3 first on PATH may not see them.
inline const char* const kSystemPython = "/usr/bin/python3";

// True when the system python3 can import `module`.
bool HavePythonModule(const std::string& module);

struct ToolRun {
    // The exit code; 128 + the signal when a signal ended it; -1 when the
    // shell could not be started.
    int status = -1;
    std::string text;
};

// Runs a shell command line that the test built from fixed words and paths
// of its own, and returns its standard output, with its standard error
// after `2>&1` unless `joinErrors` is false.
ToolRun RunTool(const std::string& commandLine, bool joinErrors = true);

}  // namespace lumetra::testing

// Skips the test when `tool` is missing, saying which and what it was for
// ("to check the PDF's structure").
#define LUMETRA_REQUIRE_TOOL(tool, why)      \
    if (!::lumetra::testing::HaveTool(tool)) \
    GTEST_SKIP() << (tool) << " is not installed; the test needs it " << (why)

// The same for a module of the system python3.
#define LUMETRA_REQUIRE_PYTHON_MODULE(module, why)                                \
    if (!::lumetra::testing::HavePythonModule(module))                            \
    GTEST_SKIP() << "the python3 module " << (module) << " is not installed for " \
                 << ::lumetra::testing::kSystemPython << "; the test needs it " << (why)
