#pragma once
// Runs lumetra-cli with a file as its standard input, as a shell pipe gives.

#include <filesystem>
#include <string>
#include <vector>

#include "run_cli.h"

namespace lumetra::testing {

// lumetra-cli run in `workDir` with `input` as standard input ("/dev/null"
// for none).
inline CliResult RunCliWithInput(const std::filesystem::path& workDir,
                                 const std::vector<std::string>& args, const std::string& input,
                                 const std::vector<std::string>& env = {}) {
    return RunProgram(std::string(LUMETRA_BIN_DIR) + "/lumetra-cli", args, workDir, env, workDir,
                      input);
}

}  // namespace lumetra::testing
