#pragma once
// Runs lumetra-cli from the build tree and captures what it prints.

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace lumetra::testing {

using CliResult = RunResult;

// libstdc++'s stl_algo.h, a real header of some size; "" when not installed.
inline std::string StlAlgoHeader() {
    for (const char* version : {"14", "13", "12", "11", "10"}) {
        const std::string p = std::string("/usr/include/c++/") + version + "/bits/stl_algo.h";
        if (std::filesystem::exists(p)) return p;
    }
    return {};
}

// Fills `data` (made when missing) as a data folder of a test's own: the
// shipped schemes and cleaner configuration, and a link to the build's
// cleaner when it has one.
inline void MakeTestDataFolder(const std::filesystem::path& data) {
    namespace fs = std::filesystem;
    fs::create_directories(data);
    const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
    for (const char* name : {"cpp.sch", "html.sch", "tdy_config.txt"}) {
        fs::copy_file(shipped / name, data / name);
    }
    if (fs::exists(shipped / "tidy")) {
        fs::create_symlink(fs::canonical(shipped / "tidy"), data / "tidy");
    }
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                        const std::vector<std::string>& env = {}) {
    return RunProgram(std::string(LUMETRA_BIN_DIR) + "/lumetra-cli", args, workDir, env);
}

// RunCli with `workDir` as the current folder, for relative names.
inline CliResult RunCliIn(const std::filesystem::path& workDir,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}) {
    return RunProgram(std::string(LUMETRA_BIN_DIR) + "/lumetra-cli", args, workDir, env, workDir);
}

}  // namespace lumetra::testing
