// An interrupted run ends its tools and leaves no work file, through real
// processes: lumetra-cli runs a slow formatter or HTML cleaner (a shell
// script standing in for it in a data folder of the test's own), gets SIGTERM,
// SIGINT or SIGHUP, and must die of that signal with the tool ended, nothing
// rewritten later, and no temporary or work file left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_cli.h"
#include "support/temp_dir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;

const char* const kSource = "int main() {\n    return 0;\n}\n";

// Writes its pid, sleeps, then does what an orphaned tool did: rewrites a
// file after the run is over.
const char* const kSlowTool =
    "#!/bin/sh\n"
    "echo $$ > \"$(dirname \"$0\")/child.pid\"\n"
    "sleep 2\n"
    "echo LATE >> \"$LUMETRA_TEST_VICTIM\"\n"
    "echo LATE > \"$(dirname \"$0\")/late\"\n";
constexpr auto kToolSleep = std::chrono::seconds(2);

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::none) {
    std::ofstream(path, std::ios::binary) << text;
    if (perms != fs::perms::none) fs::permissions(path, perms, fs::perm_options::add);
}

// Starts `args` on lumetra-cli with the default signal handling and `env`
// added to the environment; standard output and error go to files of `dir`.
pid_t StartCli(const std::vector<std::string>& args, const std::string& dir,
               const std::vector<std::string>& env) {
    return testing::StartProgram({std::string(LUMETRA_BIN_DIR) + "/lumetra-cli",
                                  args,
                                  env,
                                  {},
                                  "",
                                  dir + "/stdout.txt",
                                  dir + "/stderr.txt"});
}

// Alive: it exists and is not a zombie waiting for a parent to reap it.
bool IsAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Every file and folder under `root`, relative to it.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        names.insert(fs::relative(entry.path(), root).string());
    }
    return names;
}

struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's folder
    int signal;
    const char* victim;  // the file the tool rewrites after sleeping
};

TEST(Interrupt, EndsTheToolAndLeavesNoWorkFile) {
    const Case cases[] = {
        {"formatter, -o", {"indent", "-o", "@/out/a.cpp", "@/src/a.cpp"}, SIGTERM, "out/a.cpp"},
        {"formatter, standard output", {"indent", "@/src/a.cpp"}, SIGINT, "src/a.cpp"},
        {"formatter, in place", {"indent", "--in-place", "@/src/a.cpp"}, SIGTERM, "src/a.cpp"},
        {"formatter, terminal closed",
         {"indent", "--in-place", "@/src/a.cpp"},
         SIGHUP,
         "src/a.cpp"},
        {"cleaner",
         {"convert", "--to", "html", "-o", "@/out/", "@/src/a.cpp"},
         SIGINT,
         "out/a.html"},
        {"cleaner, several pages",
         {"convert", "--to", "html", "-o", "@/out/", "@/src/a.cpp", "@/src/b.cpp"},
         SIGTERM,
         "out/b.html"},
    };
    const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path root = dir.Path();
        for (const char* folder : {"data", "src", "out", "tmp", "run"}) {
            fs::create_directory(root / folder);
        }
        fs::copy(shipped / "config", root / "data" / "config", fs::copy_options::recursive);
        for (const char* file : {"cpp.sch", "html.sch", "tdy_config.txt"}) {
            fs::copy_file(shipped / file, root / "data" / file);
        }
        for (const char* tool : {"GC.exe", "tidy"}) {
            WriteFile(root / "data" / tool, kSlowTool, fs::perms::owner_exec);
        }
        // Exported pages are cleaned in process under the shipped
        // configuration; any other one sends them to the (slow) cleaner.
        std::ofstream(root / "data" / "tdy_config.txt", std::ios::app)
            << "# not the shipped configuration\n";
        WriteFile(root / "src" / "a.cpp", kSource);
        WriteFile(root / "src" / "b.cpp", kSource);
        // The outputs a run makes before its tool starts are not work files.
        std::set<std::string> before = Tree(root);
        if (c.args[0] == "convert") {
            for (std::size_t i = 5; i < c.args.size(); ++i) {
                before.insert("out/" + fs::path(c.args[i]).stem().string() + ".html");
            }
        }

        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a[0] == '@') a = root.string() + a.substr(1);
            args.push_back(a);
        }
        const fs::path victim = root / c.victim;
        const pid_t cli = StartCli(
            args, (root / "run").string(),
            {"LUMETRA_DATA_DIR=" + (root / "data").string(), "TMPDIR=" + (root / "tmp").string(),
             "LUMETRA_TEST_VICTIM=" + victim.string()});
        ASSERT_GT(cli, 0);

        // Interrupted while the tool runs.
        const fs::path pidFile = root / "data" / "child.pid";
        const auto start = std::chrono::steady_clock::now();
        while (!fs::exists(pidFile) || fs::file_size(pidFile) == 0) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
                << "the tool never started: " << ReadFile(root / "run" / "stderr.txt");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_t child = 0;
        std::ifstream(pidFile) >> child;
        ASSERT_GT(child, 0);
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(cli, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(cli, &status, 0), cli);

        // Dead of the signal itself, which a shell shows as 128 + signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_FALSE(IsAlive(child)) << "the tool outlived the run";

        // Nothing is rewritten once the tool would have woken up.
        std::this_thread::sleep_until(signalled + kToolSleep + std::chrono::seconds(1));
        EXPECT_FALSE(fs::exists(root / "data" / "late"));
        if (fs::exists(victim)) {
            EXPECT_EQ(ReadFile(victim).find("LATE"), std::string::npos);
        }
        EXPECT_EQ(ReadFile(root / "src" / "a.cpp"), kSource);

        // No work file, report, work folder or temporary file is left.
        std::set<std::string> after = Tree(root);
        after.erase("data/child.pid");
        for (const char* name : {"run/stdout.txt", "run/stderr.txt"}) after.erase(name);
        for (const std::string& name : before) after.erase(name);
        EXPECT_TRUE(after.empty()) << "left behind: " << *after.begin();
    }
}

}  // namespace
}  // namespace lumetra
