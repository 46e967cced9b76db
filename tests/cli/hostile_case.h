#pragma once
// The table of hostile and careless uses, through real processes and real
// files: each row makes a folder of its own, sets up what a careless user or
// an attacker would (links, devices, read-only files, names that collide,
// killed runs, tiny filesystems), runs the programs, and checks that nothing
// the user had was lost or damaged and that what went wrong was said.
//
// The rows live in one file per area (outputs, the formatter, inputs), each
// instantiating the one parameterised suite `HostileCases` with its table:
//
//   const HostileCase kOutputCases[] = {
//       {"SourceNamedLikeAnotherSourcesOutput", [](const HostileFolder& dir) { ... }},
//   };
//   INSTANTIATE_TEST_SUITE_P(Outputs, HostileCases, ::testing::ValuesIn(kOutputCases),
//                            HostileCaseName);

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "run_cli.h"
#include "support/temp_dir.h"

namespace lumetra::testing {

// The folder of one row, with a data folder of its own (`data/`: the
// shipped schemes, configurations, cleaner and formatter) and a private
// TMPDIR (`tmp/`), so rows run side by side and leftovers can be seen.
class HostileFolder {
  public:
    HostileFolder();
    HostileFolder(const HostileFolder&) = delete;
    HostileFolder& operator=(const HostileFolder&) = delete;

    const std::string& Path() const { return dir_.Path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // Writes `text` to `name` (relative to the folder), making its folder.
    std::string Write(const std::string& name, const std::string& text) const;
    std::string Read(const std::string& name) const { return ReadFile(dir_ / name); }

    // lumetra-cli run in this folder with its data folder and TMPDIR.
    CliResult Cli(const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) const;
    // The same as an ordinary user (nobody) when the test runs as root, so
    // the system's permission checks apply; as the test's own user
    // otherwise. The folder is made writable for that user first.
    CliResult CliAsUser(const std::vector<std::string>& args) const;
    // Any program, run in this folder with the same environment.
    CliResult Run(const std::string& exe, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) const;

    // The environment a run of this row gets: `extra`, then LUMETRA_DATA_DIR,
    // TMPDIR and HOME where `extra` does not set them.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
    // Everything under `tmp/` (the runs' TMPDIR), relative to it: what a
    // run left behind.
    std::vector<std::string> Leftovers() const;

  private:
    TempDir dir_;
};

// True when the tests run as root (CI does).
inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// The device and inode of `path` (links followed), to tell whether two names
// are one file.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};
FileId IdOf(const std::string& path);

// Files directly in `folder` whose names start with `prefix`, sorted.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix);

struct HostileCase {
    // The row's name in the test list (letters and digits).
    const char* name;
    std::function<void(const HostileFolder& dir)> run;
};

// The row's name where a test names its parameter.
inline void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileCases : public ::testing::TestWithParam<HostileCase> {};

inline std::string HostileCaseName(const ::testing::TestParamInfo<HostileCase>& info) {
    return info.param.name;
}

}  // namespace lumetra::testing
