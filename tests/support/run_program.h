#pragma once
// Starting a program as a separate process, the way a shell would, with its
// standard streams in files so a test can read what it said.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumetra::testing {

struct ProgramSpec {
    std::string exe;  // searched on PATH when it has no '/'
    std::vector<std::string> args;
    // "NAME=value" entries ahead of the test's own environment (the first
    // setting of a name is the one a program sees).
    std::vector<std::string> env;
    std::filesystem::path cwd;  // empty: the test's own folder
    std::string input;          // a file as standard input; empty: the test's
    // Files for standard output and error, made or emptied first (appended
    // to with `append`); empty: the test's. `errorToOutput` sends standard
    // error to wherever standard output goes.
    std::string output;
    std::string error;
    bool append = false;
    bool errorToOutput = false;
};

// Starts the program with the signals a test sends (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE) at their default meaning and none blocked, even where the
// test itself was started with them ignored (nohup); -1 when it could not
// be started.
pid_t StartProgram(const ProgramSpec& spec);

// Waits for `pid` to end; its exit code, or 128 + the signal that ended it,
// as a shell shows it.
int WaitForExit(pid_t pid);

struct RunResult {
    int status = -1;  // -1: the program could not be started
    std::string out;
    std::string err;
};

// Runs `exe` with `args` and waits for it; what it printed is caught in
// files of `workDir`, removed afterwards. The program runs in `cwd` when
// one is given, else in the test's own folder; it reads the file `input`
// as its standard input when one is given, else the test's.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const std::vector<std::string>& env = {},
                     const std::filesystem::path& cwd = {}, const std::string& input = {});

}  // namespace lumetra::testing
