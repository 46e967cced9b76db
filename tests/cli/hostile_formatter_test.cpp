// Rows of the hostile-case table: re-indenting never loses or damages a
// file, whatever is planted beside it, however the run ends, whatever the
// formatter is handed, and however many runs work at once.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <iterator>
#include <thread>

#include "hostile_case.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kUgly = "int  main( ){return 0;}\n";
// kUgly in the default configuration.
const char* const kPretty = "int main() {\n    return 0;\n}\n";

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

mode_t ModeOf(const std::string& path) {
    return StatOf(path).st_mode & 07777;
}

bool IsAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// True once `pid` is gone, waiting at most `limit`.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (IsAlive(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Starts lumetra-cli in the row's folder with its environment; standard
// output and error go to run/NAME.out and run/NAME.err.
pid_t StartCli(const HostileFolder& dir, const std::vector<std::string>& args,
               const std::string& name, const std::vector<std::string>& env = {}) {
    fs::create_directories(dir / "run");
    // StartProgram gives the signals a row sends their default meaning.
    return StartProgram({std::string(LUMETRA_BIN_DIR) + "/lumetra-cli", args, dir.Environment(env),
                         dir.Path(), "", dir / ("run/" + name + ".out"),
                         dir / ("run/" + name + ".err")});
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Puts a shell script in the place of the data folder's formatter.
void UseStandInFormatter(const HostileFolder& dir, const std::string& script) {
    fs::remove(dir / "data/GC.exe");
    dir.Write("data/GC.exe", script);
    fs::permissions(dir / "data/GC.exe", fs::perms::owner_all | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
}

void UseRealFormatter(const HostileFolder& dir) {
    fs::remove(dir / "data/GC.exe");
    fs::create_symlink(fs::canonical(fs::path(LUMETRA_BIN_DIR) / "data/GC.exe"),
                       dir / "data/GC.exe");
}

// The lines of `text` that name `file`.
std::vector<std::string> LinesNaming(const std::string& text, const std::string& file) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (line.find(file) != std::string::npos) lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

const HostileCase kFormatterCases[] = {
    // ln -s victim.txt x.cpp.bak; indent --in-place x.cpp: the backup
    // replaces the link and the victim keeps its text and mode.
    {"ABackupNeverGoesThroughALinkPlantedInItsPlace",
     [](const HostileFolder& dir) {
         const std::string victim = dir.Write("victim.txt", "secret\n");
         ::chmod(victim.c_str(), 0600);
         dir.Write("x.cpp", kUgly);
         fs::create_symlink("victim.txt", dir / "x.cpp.bak");
         const CliResult r = dir.Cli({"indent", "--in-place", "x.cpp"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(dir.Read("victim.txt"), "secret\n");
         EXPECT_EQ(ModeOf(victim), 0600u);
         EXPECT_TRUE(S_ISREG(StatOf(dir / "x.cpp.bak").st_mode));
         EXPECT_EQ(dir.Read("x.cpp.bak"), kUgly);
         EXPECT_EQ(dir.Read("x.cpp"), kPretty);
     }},
    // Root re-indents a file in a shared folder (1777) in which another
    // user planted the backup's name as a link to a private file of root's.
    {"ALinkAnotherUserPlantedInASharedFolderIsNotFollowed",
     [](const HostileFolder& dir) {
         if (!RunningAsRoot()) GTEST_SKIP() << "needs root to plant another user's link";
         const std::string victim = dir.Write("victim", "root's secret\n");
         ::chmod(victim.c_str(), 0600);
         fs::create_directories(dir / "shared");
         ::chmod((dir / "shared").c_str(), 01777);
         const std::string source = dir.Write("shared/x.cpp", kUgly);
         ::chmod(source.c_str(), 0640);
         fs::create_symlink("../victim", dir / "shared/x.cpp.bak");
         ASSERT_EQ(::lchown((dir / "shared/x.cpp.bak").c_str(), 65534, 65534), 0);
         const CliResult r = dir.Cli({"indent", "--in-place", "shared/x.cpp"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(dir.Read("victim"), "root's secret\n");
         EXPECT_EQ(ModeOf(victim), 0600u);
         const struct stat bak = StatOf(dir / "shared/x.cpp.bak");
         EXPECT_TRUE(S_ISREG(bak.st_mode));
         EXPECT_EQ(bak.st_uid, 0u);
         EXPECT_EQ(bak.st_mode & 07777, 0640u);
         EXPECT_EQ(dir.Read("shared/x.cpp.bak"), kUgly);
     }},
    // A folder or a FIFO where the backup would go is neither written into
    // nor replaced; its file is named and left as it was, the others are
    // re-indented.
    {"ABackupNameTakenByAFolderOrAFifoLeavesThatFileAlone",
     [](const HostileFolder& dir) {
         dir.Write("x.cpp", kUgly);
         dir.Write("x.cpp.bak/keep.txt", "kept\n");
         dir.Write("y.cpp", kUgly);
         ASSERT_EQ(::mkfifo((dir / "y.cpp.bak").c_str(), 0644), 0);
         dir.Write("z.cpp", kUgly);
         const CliResult r = dir.Cli({"indent", "--in-place", "x.cpp", "y.cpp", "z.cpp"});
         EXPECT_EQ(r.status, 1) << r.err;
         EXPECT_EQ(LinesNaming(r.err, "x.cpp.bak").size(), 1u) << r.err;
         EXPECT_EQ(LinesNaming(r.err, "y.cpp.bak").size(), 1u) << r.err;
         EXPECT_TRUE(LinesNaming(r.err, "z.cpp").empty()) << r.err;
         EXPECT_EQ(dir.Read("x.cpp"), kUgly);
         EXPECT_EQ(dir.Read("y.cpp"), kUgly);
         EXPECT_EQ(dir.Read("z.cpp"), kPretty);
         EXPECT_EQ(dir.Read("x.cpp.bak/keep.txt"), "kept\n");
         EXPECT_TRUE(S_ISFIFO(StatOf(dir / "y.cpp.bak").st_mode));
     }},
    // Every name of a hard-linked file sees the new text.
    {"AHardLinkedFileKeepsItsLinks",
     [](const HostileFolder& dir) {
         dir.Write("h.cpp", kUgly);
         fs::create_directories(dir / "other");
         fs::create_hard_link(dir / "h.cpp", dir / "other/h2.cpp");
         const FileId before = IdOf(dir / "h.cpp");
         const CliResult r = dir.Cli({"indent", "--in-place", "h.cpp"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(dir.Read("h.cpp"), kPretty);
         EXPECT_EQ(dir.Read("other/h2.cpp"), kPretty);
         EXPECT_EQ(IdOf(dir / "h.cpp"), before);
         EXPECT_EQ(IdOf(dir / "other/h2.cpp"), before);
         EXPECT_EQ(dir.Read("h.cpp.bak"), kUgly);
         EXPECT_NE(IdOf(dir / "h.cpp.bak"), before);
     }},
    // Several runs at once, while another program holds the data folder:
    // headless runs share no work file, so none waits or gives up.
    {"IndentsRunSideBySideOnWorkFilesOfTheirOwn",
     [](const HostileFolder& dir) {
         std::string big;
         for (int i = 0; i < 400; ++i) {
             big += "int  f" + std::to_string(i) + "( int a ){if(a){return a+" + std::to_string(i) +
                    ";}return 0;}\n";
         }
         const int lock = ::open((dir / "data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         ASSERT_GE(lock, 0);
         ASSERT_EQ(::flock(lock, LOCK_EX), 0);
         std::vector<pid_t> runs;
         for (int i = 0; i < 3; ++i) {
             const std::string name = "s" + std::to_string(i) + ".cpp";
             dir.Write(name, big);
             runs.push_back(StartCli(dir, {"indent", name}, "single" + std::to_string(i)));
             dir.Write("p" + std::to_string(i) + ".cpp", big);
         }
         runs.push_back(
             StartCli(dir, {"indent", "--in-place", "p0.cpp", "p1.cpp", "p2.cpp"}, "list"));
         for (const pid_t pid : runs) {
             const int status = WaitFor(pid);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
         }
         ::close(lock);
         // Compared as booleans: the texts are long.
         const std::string formatted = dir.Read("p0.cpp");
         EXPECT_TRUE(formatted != big);
         for (int i = 0; i < 3; ++i) {
             const std::string n = std::to_string(i);
             EXPECT_TRUE(dir.Read("run/single" + n + ".out") == formatted) << n;
             EXPECT_EQ(dir.Read("run/single" + n + ".err"), "");
             EXPECT_TRUE(dir.Read("p" + n + ".cpp") == formatted) << n;
         }
         EXPECT_EQ(dir.Read("run/list.err"), "");
         EXPECT_FALSE(fs::exists(dir / "data/Indent.cpp"));
         EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
     }},
    // The copy of a private source that the formatter works on, and the
    // option file, are readable by their owner only, and not in the data
    // folder where other runs or users would see them.
    {"WorkFilesAreTheirOwnersOnly",
     [](const HostileFolder& dir) {
         UseStandInFormatter(
             dir,
             "#!/bin/sh\n"
             "log=\"$(dirname \"$0\")/modes\"\n"
             "for a in \"$@\"; do\n"
             "  case \"$a\" in\n"
             "    -file-*) f=\"${a#-file-}\";"
             " stat -c 'file %a %n' \"$f\" >> \"$log\";"
             " stat -c 'folder %a %n' \"$(dirname \"$f\")\" >> \"$log\";;\n"
             "    -in_cfg-*) stat -c 'options %a %n' \"${a#-in_cfg-}\" >> \"$log\";;\n"
             "  esac\n"
             "done\n"
             "exec \"" +
                 fs::canonical(fs::path(LUMETRA_BIN_DIR) / "data/GC.exe").string() + "\" \"$@\"\n");
         const std::string source = dir.Write("secret.cpp", kUgly);
         ::chmod(source.c_str(), 0600);
         for (const std::vector<std::string>& args :
              {std::vector<std::string>{"indent", "secret.cpp"},
               std::vector<std::string>{"indent", "--in-place", "secret.cpp"}}) {
             SCOPED_TRACE(args.size());
             fs::remove(dir / "data/modes");
             const CliResult r = dir.Cli(args);
             EXPECT_EQ(r.status, 0) << r.err;
             const std::string modes = dir.Read("data/modes");
             const std::string data = dir / "data/";
             size_t pos = 0;
             int seen = 0;
             while (pos < modes.size()) {
                 const size_t end = modes.find('\n', pos);
                 const std::string line = modes.substr(pos, end - pos);
                 pos = end + 1;
                 ++seen;
                 const std::string kind = line.substr(0, line.find(' '));
                 const std::string mode = line.substr(kind.size() + 1, 3);
                 EXPECT_EQ(mode, kind == "folder" ? "700" : "600") << line;
                 EXPECT_EQ(line.find(data), std::string::npos) << line;
             }
             EXPECT_EQ(seen, args.size() == 2 ? 3 : 1) << modes;
             EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
         }
         EXPECT_EQ(dir.Read("secret.cpp"), kPretty);
     }},
    // The run is killed (SIGKILL) or its terminal closed (SIGHUP) while the
    // formatter works: the formatter goes with it and never rewrites the
    // file later, and what the run left is removed by a later one.
    {"AKilledOrHungUpRunTakesItsFormatterAlong",
     [](const HostileFolder& dir) {
         struct Case {
             std::vector<std::string> args;
             int signal;
         };
         const Case cases[] = {
             {{"indent", "--in-place", "src/a.cpp"}, SIGKILL},
             {{"indent", "src/a.cpp"}, SIGKILL},
             {{"indent", "--in-place", "src/a.cpp"}, SIGHUP},
             {{"indent", "-o", "out.cpp", "src/a.cpp"}, SIGHUP},
         };
         for (const Case& c : cases) {
             SCOPED_TRACE(c.args.size() * 100 + c.signal);
             UseStandInFormatter(dir,
                                 "#!/bin/sh\n"
                                 "echo $$ > \"$(dirname \"$0\")/child.pid\"\n"
                                 "sleep 2\n"
                                 "echo LATE >> \"" +
                                     (dir / "src/a.cpp") + "\"\n");
             fs::remove(dir / "data/child.pid");
             dir.Write("src/a.cpp", kUgly);
             const pid_t cli = StartCli(dir, c.args, "killed");
             ASSERT_GT(cli, 0);
             const auto start = std::chrono::steady_clock::now();
             while (!fs::exists(dir / "data/child.pid") ||
                    fs::file_size(dir / "data/child.pid") == 0) {
                 ASSERT_LT(std::chrono::steady_clock::now() - start, 60s)
                     << dir.Read("run/killed.err");
                 std::this_thread::sleep_for(10ms);
             }
             pid_t tool = 0;
             std::ifstream(dir / "data/child.pid") >> tool;
             ASSERT_GT(tool, 0);
             const auto signalled = std::chrono::steady_clock::now();
             ASSERT_EQ(::kill(cli, c.signal), 0);
             const int status = WaitFor(cli);
             EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
             EXPECT_TRUE(EndsWithin(tool, 1500ms)) << "the formatter outlived the run";
             if (IsAlive(tool)) ::kill(tool, SIGKILL);
             std::this_thread::sleep_until(signalled + 3s);
             EXPECT_EQ(dir.Read("src/a.cpp"), kUgly);
             EXPECT_FALSE(fs::exists(dir / "src/a.cpp.bak"));
             EXPECT_FALSE(fs::exists(dir / "data/Indent.cpp"));

             // A later run clears what the killed one left in TMPDIR.
             UseRealFormatter(dir);
             dir.Write("later.cpp", kUgly);
             const CliResult later = dir.Cli({"indent", "later.cpp"});
             EXPECT_EQ(later.status, 0) << later.err;
             EXPECT_EQ(later.out, kPretty);
             EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
         }
     }},
    // 45,000 nested braces (clang-format needs gigabytes and minutes, or
    // runs out of stack) and 100,000 nested parentheses: each such file is
    // named with the reason, the files around them are re-indented.
    {"DeeplyNestedFilesAreNamedAndTheOthersIndented",
     [](const HostileFolder& dir) {
         dir.Write("good1.cpp", kUgly);
         dir.Write("braces.cpp",
                   "void f() " + std::string(45000, '{') + std::string(45000, '}') + "\n");
         dir.Write("parens.cpp",
                   "int x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";\n");
         dir.Write("good2.cpp", kUgly);
         const std::string braces = dir.Read("braces.cpp");
         const std::string parens = dir.Read("parens.cpp");
         CliResult r = dir.Cli(
             {"indent", "--in-place", "good1.cpp", "braces.cpp", "parens.cpp", "good2.cpp"});
         EXPECT_EQ(r.status, 1) << r.err;
         for (const char* bad : {"braces.cpp", "parens.cpp"}) {
             const std::vector<std::string> lines = LinesNaming(r.err, bad);
             ASSERT_EQ(lines.size(), 1u) << r.err;
             EXPECT_NE(lines[0].find("nested"), std::string::npos) << lines[0];
             EXPECT_FALSE(fs::exists(dir / (std::string(bad) + ".bak")));
         }
         EXPECT_TRUE(LinesNaming(r.err, "good").empty()) << r.err;
         EXPECT_EQ(dir.Read("good1.cpp"), kPretty);
         EXPECT_EQ(dir.Read("good2.cpp"), kPretty);
         EXPECT_TRUE(dir.Read("braces.cpp") == braces);
         EXPECT_TRUE(dir.Read("parens.cpp") == parens);

         r = dir.Cli({"indent", "braces.cpp"});
         EXPECT_EQ(r.status, 1);
         EXPECT_EQ(r.out, "");
         EXPECT_EQ(LinesNaming(r.err, "braces.cpp").size(), 1u) << r.err;
         EXPECT_NE(r.err.find("nested"), std::string::npos) << r.err;
         EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
     }},
    // A chain of 3,000 conditional operators makes clang-format take
    // gigabytes within a second or two: the formatter is stopped at its
    // memory bound, that file is named, the others are re-indented.
    {"TheFormattersMemoryIsBoundedPerFile",
     [](const HostileFolder& dir) {
         std::string bomb = "int v = ";
         for (int i = 0; i < 3000; ++i) {
             bomb += "a" + std::to_string(i) + " ? " + std::to_string(i) + " : ";
         }
         bomb += "0;\n";
         dir.Write("bomb.cpp", bomb);
         dir.Write("good.cpp", kUgly);
         const CliResult r = dir.Cli({"indent", "--in-place", "bomb.cpp", "good.cpp"},
                                     {"LUMETRA_FORMATTER_MAX_MEMORY=400M"});
         EXPECT_EQ(r.status, 1) << r.err;
         const std::vector<std::string> lines = LinesNaming(r.err, "bomb.cpp");
         ASSERT_EQ(lines.size(), 1u) << r.err;
         EXPECT_NE(lines[0].find("400 MiB"), std::string::npos) << lines[0];
         EXPECT_TRUE(dir.Read("bomb.cpp") == bomb);
         EXPECT_EQ(dir.Read("good.cpp"), kPretty);
     }},
    // A configuration list with terminal escapes in it is shown escaped.
    {"ListedConfigurationsShowTheirControlCharactersEscaped",
     [](const HostileFolder& dir) {
         dir.Write("data/config/cpp/config-files.txt",
                   "standard\r\nevil\x1b]0;owned\x07\r\nbell\x9b"
                   "31m\r\n");
         const CliResult r = dir.Cli({"indent", "--list-configs"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
         EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
         EXPECT_NE(r.out.find("evil\\x1b]0;owned\\x07"), std::string::npos) << r.out;
     }},
    // -o naming the source (or a link to it) would lose the source without
    // a backup: refused, the source kept.
    {"AnOutputOverTheSourceIsRefused",
     [](const HostileFolder& dir) {
         dir.Write("a.cpp", kUgly);
         fs::create_symlink("a.cpp", dir / "link.cpp");
         for (const char* output : {"a.cpp", "./a.cpp", "link.cpp"}) {
             SCOPED_TRACE(output);
             const CliResult r = dir.Cli({"indent", "a.cpp", "-o", output});
             EXPECT_EQ(r.status, 2) << r.err;
             EXPECT_NE(r.err.find("--in-place"), std::string::npos) << r.err;
             EXPECT_EQ(dir.Read("a.cpp"), kUgly);
         }
     }},
    // One file on standard output or -o is what --in-place makes of it,
    // byte for byte (no line end added, mixed line ends as clang-format
    // leaves them).
    {"OneFileComesOutAsInPlaceWouldWriteIt",
     [](const HostileFolder& dir) {
         for (const char* text : {"int  x;", "int  x;\r\nint  y;\nint  z;\r\n", "\n\n", "",
                                  "int  x;\n\n\n", "\tint  x;\r"}) {
             SCOPED_TRACE(::testing::PrintToString(std::string(text)));
             dir.Write("a.cpp", text);
             dir.Write("b.cpp", text);
             const CliResult single = dir.Cli({"indent", "a.cpp"});
             EXPECT_EQ(single.status, 0) << single.err;
             const CliResult toFile = dir.Cli({"indent", "a.cpp", "-o", "c.cpp"});
             EXPECT_EQ(toFile.status, 0) << toFile.err;
             const CliResult inPlace = dir.Cli({"indent", "--in-place", "b.cpp"});
             EXPECT_EQ(inPlace.status, 0) << inPlace.err;
             EXPECT_EQ(single.out, dir.Read("b.cpp"));
             EXPECT_EQ(dir.Read("c.cpp"), dir.Read("b.cpp"));
             fs::remove(dir / "b.cpp.bak");
         }
     }},
};
INSTANTIATE_TEST_SUITE_P(Formatter, HostileCases, ::testing::ValuesIn(kFormatterCases),
                         HostileCaseName);

}  // namespace
}  // namespace lumetra::testing
