// End-to-end tests of `lumetra-cli indent`: the shipped styles on real code
// (still compiling, stable, visibly different), the list road with backups,
// configurations and command-line errors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProgram;

// One line with an if/else, a for loop and a switch, all braces and spacing packed together, so
// that every style has to change it visibly; the in-place test also expects its backup to hold
// exactly these bytes.
const char* const kSmall =
    "int main(int argc,char**argv){if(argc>1){return 1;}else{for(int i=0;i<argc;++i)"
    "puts(argv[i]);}switch(argc){case 1:return 0;default:return 2;}}\n";

// Each test runs in its own folder `dir_`; SetUp gives that folder a data copy and Indent points
// LUMETRA_DATA_DIR at it, so the work file and option files the indenter writes land in the test's
// folder.
class IndentCommand : public testing::FolderTest {
  protected:
    void SetUp() override {
        // A data folder of the test's own: the work file and the option
        // files are written there.
        const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
        // fs::copy with recursive creates data/config itself but not its parent, so data must
        // exist first.
        fs::create_directories(dir_ / "data");
        fs::copy(shipped / "config", dir_ / "data/config", fs::copy_options::recursive);
        fs::copy_file(shipped / "GC.exe", dir_ / "data/GC.exe");
    }

    // `args` is taken by value, so prepending the subcommand leaves the caller's vector as it was.
    CliResult Indent(std::vector<std::string> args) {
        args.insert(args.begin(), "indent");
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }
    // Reads the style names in file order. A trailing CR is dropped, so a file with CRLF line ends
    // gives the same names, and blank lines are skipped. An unreadable file gives an empty list.
    std::vector<std::string> Styles() const {
        std::vector<std::string> names;
        std::ifstream in(dir_ / "data/config/cpp/config-files.txt");
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) names.push_back(line);
        }
        return names;
    }
    // g++ -fsyntax-only, with extra arguments; true when it compiles.
    bool Compiles(const std::vector<std::string>& args) {
        // The caller's arguments follow the fixed flags: source files, or -I so that a folder's
        // headers come first. A failure is recorded without stopping the test, with the first 2000
        // characters of g++'s errors, and false is returned for the caller to assert on.
        std::vector<std::string> all{"-std=c++20", "-fsyntax-only"};
        all.insert(all.end(), args.begin(), args.end());
        const CliResult r = RunProgram("g++", all, dir_);
        if (r.status != 0) ADD_FAILURE() << r.err.substr(0, 2000);
        return r.status == 0;
    }
};

// The order matters too: "standard" comes first and is the default.
TEST_F(IndentCommand, ShipsTheStandardAndNineKnownStyles) {
    EXPECT_EQ(Styles(),
              (std::vector<std::string>{"standard", "allman", "k-and-r", "gnu", "linux-kernel",
                                        "google", "llvm", "mozilla", "webkit", "stroustrup"}));
    const CliResult r = Indent({"--list-configs"});
    EXPECT_EQ(r.status, 0);
    // 22 characters: "standard", two spaces and "(default)" make 19, the newline 20, and "al" of
    // the next name, allman, makes 22.
    EXPECT_EQ(r.out.substr(0, 22), "standard  (default)\nal");
}

// Each style on a real header of the machine and on a real small program:
// what compiled before compiles after, and a second run changes nothing.
TEST_F(IndentCommand, EveryStyleKeepsRealCodeCompilingAndIsStable) {
    // If several library versions have the header, the last one the iteration yields is used.
    std::string header;
    for (const auto& d : fs::directory_iterator("/usr/include/c++")) {
        if (fs::exists(d.path() / "bits/stl_list.h"))
            header = (d.path() / "bits/stl_list.h").string();
    }
    if (header.empty()) GTEST_SKIP() << "no libstdc++ header, the real code the test indents";
    LUMETRA_REQUIRE_TOOL("g++", "to check that the indented code still compiles");
    const std::string program = ReadFile(fs::path(LUMETRA_SOURCE_DIR) / "samples/hello.cpp");
    const std::string user =
        Write("user.cpp",
              "#include <list>\n#include <string>\nint main() {\n"
              "  std::list<std::string> l{\"b\", \"a\"};\n  l.sort();\n"
              "  l.splice(l.end(), std::list<std::string>{\"c\"});\n"
              "  l.remove_if([](const std::string& s) { return s.empty(); });\n"
              "  return int(l.size()) + (l == l);\n}\n");
    // The copy of the header is the one the compiler takes.
    Write("inc/bits/stl_list.h", "#error the copy is used\n");
    {
        // The planted "#error" copy must break the build. This proves that -Iinc wins over the
        // system header, so the later compiles really test the indented copy.
        const CliResult broken =
            RunProgram("g++", {"-fsyntax-only", "-I" + Path("inc"), user}, dir_);
        ASSERT_NE(broken.status, 0);
    }
    ASSERT_TRUE(Compiles({user}));
    ASSERT_TRUE(Compiles({Write("hello.cpp", program)}));

    // For each style, the indented header must differ from the original, still let user.cpp
    // compile, and come back unchanged when indented again (the second run goes to standard
    // output).
    for (const std::string& style : Styles()) {
        SCOPED_TRACE(style);
        const std::string copy = Path("inc/bits/stl_list.h");
        CliResult r = Indent({"--config", style, header, "-o", copy});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(ReadFile(copy), ReadFile(header));
        EXPECT_TRUE(Compiles({"-I" + Path("inc"), user}));
        r = Indent({"--config", style, copy});
        EXPECT_EQ(r.out, ReadFile(copy));

        // The sample is written anew each time, so every style starts from the original program
        // and not from the previous style's output.
        const std::string hello = Write("hello.cpp", program);
        r = Indent({"--config", style, hello, "-o", Path("hello.out.cpp")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Compiles({Path("hello.out.cpp")}));
        r = Indent({"--config", style, Path("hello.out.cpp")});
        EXPECT_EQ(r.out, ReadFile(Path("hello.out.cpp")));
    }
}

TEST_F(IndentCommand, TheStylesPlaceBracesAndIndentDifferently) {
    const std::string src = Write("small.c", kSmall);
    struct Case {
        const char* style;
        const char* start;
    };
    // Only the start of each output is compared, and llvm, mozilla and webkit have no row. For
    // example, gnu puts the return type on its own line and indents braces 2 under `if`, with the
    // body 2 further in.
    const Case cases[] = {
        {"allman",
         "int main(int argc, char **argv)\n{\n    if (argc > 1)\n    {\n        return 1;\n    }\n "
         "   else\n    {\n"},
        {"k-and-r",
         "int main(int argc, char **argv)\n{\n    if (argc > 1) {\n        return 1;\n    } else "
         "{\n"},
        {"gnu",
         "int\nmain (int argc, char **argv)\n{\n  if (argc > 1)\n    {\n      return 1;\n    }\n  "
         "else\n    {\n"},
        {"linux-kernel",
         "int main(int argc, char **argv)\n{\n\tif (argc > 1) {\n\t\treturn 1;\n\t} else {\n"},
        {"google",
         "int main(int argc, char** argv) {\n  if (argc > 1) {\n    return 1;\n  } else {\n"},
        {"stroustrup",
         "int main(int argc, char** argv)\n{\n    if (argc > 1) {\n        return 1;\n    }\n    "
         "else {\n"},
        {"standard",
         "int main(int argc, char** argv) {\n    if (argc > 1) {\n        return 1;\n    } else "
         "{\n"},
    };
    for (const Case& c : cases) {
        const CliResult r = Indent({"--config", c.style, src});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, std::string(c.start).size()), c.start) << c.style << "\n"
                                                                         << r.out;
    }
}

// With --in-place, each file gets a ".bak" holding its original bytes. b.h shows that CRLF line
// ends survive into the rewritten file.
TEST_F(IndentCommand, InPlaceRewritesEveryFileAndKeepsExactBackups) {
    const std::string a = Write("src/a.cpp", kSmall);
    const std::string b = Write("src/b.h", "struct  S{int x;};\r\n");
    const CliResult r = Indent({"--config", "llvm", "--in-place", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(a + ".bak"), kSmall);
    EXPECT_EQ(ReadFile(b + ".bak"), "struct  S{int x;};\r\n");
    EXPECT_EQ(ReadFile(b), "struct S {\r\n  int x;\r\n};\r\n");
    EXPECT_EQ(ReadFile(a).substr(0, 34), "int main(int argc, char **argv) {\n");
    // No Indent.cpp work file is left in the data folder after the run.
    EXPECT_FALSE(fs::exists(dir_ / "data/Indent.cpp"));
}

// An unknown name is not an error: status 0, one warning, and output equal to a run with no
// --config at all.
TEST_F(IndentCommand, AMissingConfigurationFallsBackToTheDefault) {
    const std::string src = Write("small.c", kSmall);
    const CliResult r = Indent({"--config", "nosuch", src});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "lumetra-cli: warning: there is no configuration \"nosuch\"; using the default "
              "\"standard\"\n");
    EXPECT_EQ(r.out, Indent({src}).out);
    // The configuration name picks the file ignoring letter case.
    EXPECT_EQ(Indent({"--config", "GNU", src}).out, Indent({"--config", "gnu", src}).out);
}

// -o into a folder that does not exist fails instead of creating it; an empty source still exits
// 0.
TEST_F(IndentCommand, WritesToAFileWithDashO) {
    const std::string src = Write("small.c", "int  x;\n");
    const CliResult r = Indent({src, "-o", Path("out/x.c")});
    EXPECT_NE(r.status, 0);  // no such folder
    ASSERT_EQ(Indent({src, "-o", Path("x.c")}).status, 0);
    EXPECT_EQ(ReadFile(Path("x.c")), "int x;\n");
    ASSERT_EQ(Indent({Write("empty.c", "")}).status, 0);
}

// Usage mistakes exit with 2 and an unreadable input with 1. Each row needs its message to appear
// somewhere in standard error.
TEST_F(IndentCommand, RefusesWrongCommandLines) {
    const std::string src = Write("small.c", kSmall);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--config", "../../etc/x", src}, 2, "cannot start with \".\""},
        {{"--config", "a/b", src}, 2, "cannot hold \"/\""},
        {{src, src}, 2, "--in-place for several"},
        {{"--in-place", "-o", "x", src}, 2, "exclude each other"},
        {{}, 2, "no file to indent"},
        {{"--frob", src}, 2, "unknown option --frob"},
        {{Path("missing.c")}, 1, "missing.c"},
        {{"--in-place", Path("missing.c")}, 1, "missing.c"},
    };
    for (const Case& c : cases) {
        const CliResult r = Indent(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // dir_/data/config/cpp/../../etc is dir_/data/etc. The refused name must not have created it.
    EXPECT_FALSE(fs::exists(dir_ / "data/config/cpp/../../etc"));
}

}  // namespace
}  // namespace lumetra
