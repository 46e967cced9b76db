// End-to-end tests of `lumetra-cli cat` with the shipped data folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::RunCli;

// FolderTest supplies the temporary folder dir_ and Write, which saves a file there and returns
// its path.
class CatCommand : public testing::FolderTest {
  protected:
    // Counts line breaks, so text without a final newline counts one line fewer.
    static int Lines(const std::string& s) {
        return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }
};

TEST_F(CatCommand, ColoursTheSampleWithTheShippedScheme) {
    // Colours and backgrounds as a 24-bit terminal gets them when asked.
    const auto r = RunCli({"cat", "--color=always", "--background",
                           std::string(LUMETRA_SOURCE_DIR) + "/samples/hello.cpp"},
                          dir_, {"COLORTERM=truecolor"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Reserved words are bold blue, comments italic grey.
    EXPECT_NE(r.out.find("\x1b[0;1;38;2;0;0;255;48;2;255;255;255mint"), std::string::npos);
    EXPECT_NE(r.out.find("\x1b[0;3;38;2;128;128;128;48;2;255;255;255m//"), std::string::npos);
}

TEST_F(CatCommand, DumpShowsStatesAndRuns) {
    const std::string scheme = Write("c.sch", R"(object H: T
  P.SyntaxBlocks = <item ID = 0 FIText = 1 UseComments = True UseMultiLineComments = True
    MultiLineCommentDelimiters = <item FontID = 2 LeftDelimiter = '/*' RightDelimiter = '*/' end> end>
  P.FontTable = <item FontID = 1 end item FontID = 2 end>
  P.SyntaxVersion = 3
end
)");
    const std::string src = Write("a.c", "a /* b\r\n\nc */ d\n");
    const auto r = RunCli({"cat", "--scheme", scheme, "--dump", src}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    // One dump line per source line, the CRLF counting as a single break; the blank middle line,
    // inside the open comment, has a state but no runs.
    EXPECT_EQ(r.out, "00000100 0-1:1 2-5:2\n00000100\n00000000 0-3:2 4-5:1\n");
}

TEST_F(CatCommand, ControlCharactersCannotReachTheTerminal) {
    // The file holds ESC starting a title-setting sequence, BEL and DEL.
    const std::string src = Write("evil.c", "x\x1b]0;title\x07y\x7f\n");
    const auto r = RunCli({"cat", "--no-background", src}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    // Without our own colour sequences, the text shows the controls as carets.
    std::string plain;
    // Any ESC left in the output must open a CSI sequence, which the loop skips through its final
    // m; a raw ESC copied from the file would fail the assertion.
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (r.out[i] == '\x1b') {
            ASSERT_EQ(r.out[i + 1], '[');
            i = r.out.find('m', i);
            continue;
        }
        plain += r.out[i];
    }
    // ESC, BEL and DEL appear in caret notation as ^[, ^G and ^?.
    EXPECT_EQ(plain, "x^[]0;title^Gy^?\n");
    // 48;2 starts a 24-bit background, so its absence shows --no-background took effect.
    EXPECT_EQ(r.out.find("48;2"), std::string::npos);
}

TEST_F(CatCommand, Failures) {
    const std::string good = Write("ok.c", "int x;\n");
    const std::string broken = Write("broken.sch", "object H: T\n P.Name = 'x\nend\n");
    // Status 1 is a failure on a file, status 2 a usage error; errStart is matched as a prefix of
    // stderr.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart;
    } cases[] = {
        {{"cat", (dir_ / "missing.c").string()}, 1, "lumetra-cli: Cannot open file \""},
        {{"cat", "--scheme", broken, good},
         1,
         "lumetra-cli: Can't read syntax scheme from file \"" + broken +
             "\". (Invalid string constant on line 2)"},
        {{"cat", "--scheme", (dir_ / "none.sch").string(), good},
         1,
         "lumetra-cli: Cannot open file \""},
        {{"cat"}, 2, "lumetra-cli: no file to colour"},
        {{"cat", "--bogus", good}, 2, "lumetra-cli: unknown option --bogus"},
        {{"frobnicate"}, 2, "lumetra-cli: unknown command frobnicate"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args, dir_);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
        // Only file failures are held to one error line; usage errors may print more.
        if (c.status == 1) {
            EXPECT_EQ(Lines(r.err), 1) << r.err;
        }
    }
}

TEST_F(CatCommand, MissingFileDoesNotStopTheOthers) {
    const std::string good = Write("ok.c", "int x;\n");
    // The missing file comes first, so the good one is still dumped under its header after the
    // failure.
    const auto r = RunCli({"cat", "--dump", (dir_ / "missing.c").string(), good}, dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("==> " + good + " <=="), std::string::npos);
    EXPECT_EQ(Lines(r.err), 1);
}

}  // namespace
}  // namespace lumetra
