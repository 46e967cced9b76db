#pragma once
// Runs lumetra-cli from the build tree and captures what it prints.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace lumetra::testing {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// True when `tool` is on PATH.
inline bool Have(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs `exe` (searched on PATH when it has no '/') with `args`; `env` entries
// ("NAME=value") are added to the environment. The program runs in `cwd`
// when one is given, else in the test's own folder; it reads the file
// `input` as its standard input when one is given, else the test's.
inline CliResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                            const std::filesystem::path& workDir,
                            const std::vector<std::string>& env = {},
                            const std::filesystem::path& cwd = {}, const std::string& input = {}) {
    const auto outPath = workDir / "stdout.txt";
    const auto errPath = workDir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(env);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    CliResult r;
    pid_t pid = 0;
    if (posix_spawnp(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    // The folder holds what the program wrote, nothing of the test's.
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

// The Debian python3 whose modules (xlrd, PIL) the readers of our outputs
// use; the python3 first on PATH may not see them.
inline const char* const kSystemPython = "/usr/bin/python3";

// True when the system python3 can import `module`.
inline bool HavePythonModule(const std::string& module) {
    if (!std::filesystem::exists(kSystemPython)) return false;
    const std::string command =
        std::string(kSystemPython) + " -c 'import " + module + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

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
