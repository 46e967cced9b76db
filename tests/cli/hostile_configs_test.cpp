// A careless or hostile data folder, through real processes: configurations
// that would make the formatter touch other files or run out of memory,
// the formatter's messages as the user must read them, and a data folder
// that is damaged or not there at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::RunCliIn;

// Spacing that the formatter changes, so a file still holding exactly these bytes was never
// rewritten.
const char* const kUgly = "int  main( ){return 0;}\n";

// Splits on '\n' with no empty entry after a final newline: "a\nb\n" and "a\nb" both give
// {"a","b"}, "a\n\nb" gives {"a","","b"}, and "" gives none. A check for one line therefore passes
// whether or not the message ends in a newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character past each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One option section of a configuration.
std::string Section(const std::string& name, const std::string& type, const std::string& value) {
    // Each test's .ini is a concatenation of these sections; only the name, editor type and value
    // vary.
    return "[" + name + "]\nCategory=0\nEditor Type=" + type + "\nValue=" + value +
           "\nDefault Value=\nDescription=x\n";
}

// Each test damages its own copy of the data folder inside dir_, and Run points LUMETRA_DATA_DIR
// at that copy, so the shipped folder is never touched.
class HostileDataFolder : public testing::FolderTest {
  protected:
    void SetUp() override {
        // A copy of the shipped data folder that the test may damage.
        fs::create_directories(dir_);
        // copy_symlinks keeps links in the shipped folder as links instead of copying what they
        // point to.
        fs::copy(fs::path(LUMETRA_BIN_DIR) / "data", data(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    fs::path data() const { return dir_ / "data"; }
    // Creates missing parent folders and overwrites in binary, so the file holds exactly `text`;
    // the returned path is what tests then look for in messages.
    std::string Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // The file that `--config NAME` reads, so Ini("evil") is the path an error about `--config
    // evil` must name.
    std::string Ini(const std::string& name) const {
        return (data() / "config/cpp" / (name + ".ini")).string();
    }
    CliResult Run(const std::vector<std::string>& args) {
        // Runs from dir_, so relative outputs such as out.html land beside the test's files.
        return RunCliIn(dir_, args, {"LUMETRA_DATA_DIR=" + data().string()});
    }
};

TEST_F(HostileDataFolder, AConfigurationNamingAFormatterSwitchIsRefused) {
    const std::string victim = Write(dir_ / "outside/victim.cpp", kUgly);
    const std::string source = Write(dir_ / "a.cpp", kUgly);
    struct Case {
        std::string section;
        std::string type;
        std::string value;
        std::string reason;
    };
    const std::string asSwitch = "as its own switch";
    // In the first five rows the section name, joined with its value, would spell a formatter
    // switch. The last row is a name that starts with '-'.
    const std::vector<Case> cases = {
        {"file-", "text", victim, asSwitch},          // -file-"victim": rewrite another file
        {"file", "numeric", "-" + victim, asSwitch},  // the value completes the switch
        {"in_cfg-", "text", victim, asSwitch},
        {"bak-", "numeric", "1", asSwitch},
        {"bak", "numeric", "-", asSwitch},  // exactly "-bak-"
        {"-IndentWidth", "numeric", "2", "cannot start with '-'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " = " + c.value);
        // A valid IndentWidth comes first, so the refusal must come from the hostile second
        // section.
        const std::string ini = Write(Ini("evil"), Section("IndentWidth", "numeric", "8") +
                                                       Section(c.section, c.type, c.value));
        // Both printing and rewriting in place: only the second could rewrite the source or make a
        // backup.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"indent", "--config", "evil", source},
              std::vector<std::string>{"indent", "--config", "evil", "--in-place", source}}) {
            const CliResult r = Run(args);
            // The whole run is refused with nothing printed, unlike an out-of-range value, which
            // is only left out.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // One line naming the .ini, the section and the reason.
            ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(ini), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("[" + c.section + "]"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            // Nothing was touched: not the file outside, not the source,
            // and no backup made.
            EXPECT_EQ(ReadFile(victim), kUgly);
            EXPECT_EQ(ReadFile(source), kUgly);
            EXPECT_FALSE(fs::exists(victim + ".bak"));
            EXPECT_FALSE(fs::exists(source + ".bak"));
        }
    }
}

TEST_F(HostileDataFolder, OutOfRangeValuesAreRefusedWithTheirRange) {
    const std::string source = Write(dir_ / "a.cpp", kUgly);
    struct Case {
        std::string section;
        std::string value;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"IndentWidth", "100000000", "100000000 is out of range (allowed 0..1000)"},
        {"ContinuationIndentWidth", "-1", "-1 is out of range (allowed 0..1000)"},
        {"ColumnLimit", "99999999999999999999", "is out of range (allowed 0..10000)"},
        {"TabWidth", "0", "0 is out of range (allowed 1..1000)"},
        {"MaxEmptyLinesToKeep", "lots", "\"lots\" is not a whole number (allowed 0..1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " = " + c.value);
        const std::string ini = Write(Ini("wide"), Section(c.section, "numeric", c.value));
        const CliResult r = Run({"indent", "--config", "wide", source});
        // The value is left out, the rest of the style applies.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out, "");
        EXPECT_NE(r.out, kUgly);
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        // The location is the quoted .ini path, a comma, then the bracketed section.
        EXPECT_NE(lines[0].find("\"" + ini + "\", section [" + c.section + "]"), std::string::npos)
            << r.err;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << r.err;
        // Neither ".cfg" nor "bad_alloc" may show through in what the user reads.
        EXPECT_EQ(r.err.find(".cfg"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
    }
}

TEST_F(HostileDataFolder, FormatterMessagesNameTheUsersFilesOnce) {
    // An unknown option: named by its .ini section, once.
    Write(Ini("odd"),
          Section("NoSuchOption", "numeric", "3") + Section("IndentWidth", "numeric", "2"));
    const std::string source = Write(dir_ / "b.cpp", kUgly);
    CliResult r = Run({"indent", "--config", "odd", source});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "unknown option"), 1u) << r.err;
    EXPECT_NE(r.err.find("\"" + Ini("odd") + "\", section [NoSuchOption]"), std::string::npos)
        << r.err;

    // A piece too costly to format: five nested #if chains of ten branches
    // each make clang-format parse it 100000 times. The warning names the
    // user's file and its lines, once, never the work file.
    std::string deep;
    // level(d) opens "#if Cd_0" and puts level(d+1) in that first branch, followed by nine "#elif
    // Cd_i" branches of y(); level(5) writes only x(). So level(4) gives "#if C4_0\nx();\n#elif
    // C4_1\ny();…#endif".
    std::function<void(int)> level = [&](int depth) {
        if (depth == 5) {
            deep += "x();\n";
            return;
        }
        deep += "#if C" + std::to_string(depth) + "_0\n";
        level(depth + 1);
        for (int i = 1; i < 10; ++i) {
            deep += "#elif C" + std::to_string(depth) + "_" + std::to_string(i) + "\ny();\n";
        }
        deep += "#endif\n";
    };
    deep += "void f() {\n";
    level(0);
    deep += "}\n";
    const std::string costly = Write(dir_ / "costly.cpp", deep);
    // The warning must be the same whether the result is printed or written back.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"indent", costly},
          std::vector<std::string>{"indent", "--in-place", costly}}) {
        r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find(costly + ": lines 1-"), std::string::npos) << r.err;
        EXPECT_NE(lines[0].find("left as they were"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Indent.cpp"), std::string::npos) << r.err;
    }
}

TEST_F(HostileDataFolder, ADamagedSchemeWarnsOnceAndTheOutputIsStillMade) {
    const std::string source = Write(dir_ / "a.cpp", kUgly);
    const std::string scheme = (data() / "cpp.sch").string();
    struct Case {
        std::string what;
        std::function<void()> damage;
        std::string reason;
    };
    // Each row leaves cpp.sch unusable in a different way, and each must be named by its own
    // reason.
    const std::vector<Case> cases = {
        {"missing", [&] { fs::remove(scheme); }, "is missing"},
        {"a folder", [&] { fs::create_directory(scheme); }, "is not a file"},
        {"garbage", [&] { Write(scheme, std::string("\x01\x02garbage{{{\n", 14)); },
         "cannot be used"},
        {"empty", [&] { Write(scheme, ""); }, "cannot be used"},
        // Well formed, but with no attribute to colour anything with.
        {"colourless", [&] { Write(scheme, "object Holder: TPersHolder\n  P.Name = 'x'\nend\n"); },
         "defines no colours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears whatever the previous row left at the path, file or folder, so each
        // damage starts from nothing.
        fs::remove_all(scheme);
        c.damage();
        // HTML, RTF and cat must each warn once and still succeed.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"convert", "--to", "html", "-o", "out.html", source},
              std::vector<std::string>{"convert", "--to", "rtf", "-o", "out.rtf", source},
              std::vector<std::string>{"cat", source}}) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            const CliResult r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            const std::vector<std::string> lines = Lines(r.err);
            ASSERT_EQ(lines.size(), 1u) << r.err;
            EXPECT_NE(lines[0].find("warning"), std::string::npos) << r.err;
            EXPECT_NE(lines[0].find(scheme), std::string::npos) << r.err;
            EXPECT_NE(lines[0].find(c.reason), std::string::npos) << r.err;
            EXPECT_NE(lines[0].find("not coloured"), std::string::npos) << r.err;
        }
        // The source's text still reaches the HTML, only without colour.
        EXPECT_NE(ReadFile(dir_ / "out.html").find("main"), std::string::npos);
    }
    // An intact scheme: no warning.
    fs::remove_all(scheme);
    // With the build tree's scheme restored, the run is silent, so every warning above came from
    // the damage.
    fs::copy_file(fs::path(LUMETRA_BIN_DIR) / "data/cpp.sch", scheme);
    const CliResult r = Run({"convert", "--to", "html", "-o", "out.html", source});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(HostileDataFolder, ADataFolderThatIsNotThereIsAnErrorAndIsNotMade) {
    const std::string source = Write(dir_ / "a.cpp", kUgly);
    const fs::path nowhere = dir_ / "no/such/data";
    const std::string file = Write(dir_ / "plain-file", "x");
    // One path that does not exist and one that is a plain file, each tried with every command.
    for (const std::string& folder : {nowhere.string(), file}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"convert", "--to", "html", "-o", "out.html", source},
              std::vector<std::string>{"convert", "--to", "html", "--no-clean", source},
              std::vector<std::string>{"indent", source},
              std::vector<std::string>{"cat", source}}) {
            SCOPED_TRACE(folder + ": " + args[0]);
            // RunCliIn directly, since Run would point at the intact copy.
            const CliResult r = RunCliIn(dir_, args, {"LUMETRA_DATA_DIR=" + folder});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(folder), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("LUMETRA_DATA_DIR"), std::string::npos) << r.err;
            // The missing path must not be created, and no output may be left behind, with or
            // without -o.
            EXPECT_FALSE(fs::exists(dir_ / "no"));
            EXPECT_FALSE(fs::exists(dir_ / "out.html"));
            EXPECT_FALSE(fs::exists(dir_ / "a.html"));
        }
    }
}

}  // namespace
}  // namespace lumetra
