#pragma once
// Running the independent readers of .xls files from the tests: xlrd under
// the system's Python (/usr/bin/python3, where the Debian module lives) and
// gnumeric's ssconvert. A test that needs one skips when it is missing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::sheet::xlstest {

using lumetra::testing::ReadFile;
using lumetra::testing::ReadFileBytes;
using lumetra::testing::TempDir;
using lumetra::testing::WriteFile;

// Runs a shell command; returns its exit status and its standard output.
inline int RunCommand(const std::string& command, std::string& output) {
    auto run = lumetra::testing::RunTool(command, false);
    output = std::move(run.text);
    return run.status;
}

#define LUMETRA_REQUIRE_XLRD() \
    LUMETRA_REQUIRE_PYTHON_MODULE("xlrd", "to read the workbook back (python3-xlrd)")
#define LUMETRA_REQUIRE_SSCONVERT() \
    LUMETRA_REQUIRE_TOOL("ssconvert", "to convert the workbook to CSV (gnumeric)")

// Runs a Python program under /usr/bin/python3 with the arguments given;
// the program comes from a file so that no quoting gets in the way.
inline int RunPython(const TempDir& dir, const std::string& program, const std::string& args,
                     std::string& output) {
    const std::string script = dir / "check.py";
    WriteFile(script, program);
    return RunCommand(
        std::string(lumetra::testing::kSystemPython) + " " + script + " " + args + " 2>&1", output);
}

}  // namespace lumetra::sheet::xlstest
