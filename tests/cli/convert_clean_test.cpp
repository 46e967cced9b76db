// End to end: `lumetra-cli convert --to html` cleans its pages to the bytes
// the real cleaner makes of the same export, also in a batch that holds a
// page of an earlier run (which still goes to the real cleaner).

#include <gtest/gtest.h>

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

class ConvertClean : public testing::FolderTest {
  protected:
    void SetUp() override { testing::MakeTestDataFolder(dir_ / "data"); }

    CliResult Convert(std::vector<std::string> args) {
        args.insert(args.begin(), "convert");
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }
    // The real cleaner over copies of `pages`, as the program runs it.
    std::vector<std::string> RealCleaner(const std::vector<std::string>& pages) {
        std::vector<std::string> args = {"-config", Path("data/tdy_config.txt"), "-f",
                                         Path("data/err.txt")};
        std::vector<std::string> copies;
        for (const std::string& page : pages) {
            copies.push_back(page + ".tidy");
            fs::copy_file(page, copies.back(), fs::copy_options::overwrite_existing);
            args.push_back("-im");
            args.push_back(copies.back());
        }
        const CliResult r = RunProgram(Path("data/tidy"), args, dir_);
        EXPECT_EQ(r.status, 1) << r.err;  // warnings, as for every exported page
        fs::remove(dir_ / "data/err.txt");
        std::vector<std::string> cleaned;
        for (const std::string& copy : copies) cleaned.push_back(ReadFile(copy));
        return cleaned;
    }
};

TEST_F(ConvertClean, PagesAreTheRealCleanersBytes) {
    if (!fs::exists(dir_ / "data" / "tidy"))
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    const std::string a =
        Write("a.cpp", "#include <a.h>\n// caf\xC3\xA9 & \"x\" <y>\n\n\tint a = b < c;\n\f\n");
    const std::string b = Write("b.c", "/* x\n\n*/ char* s = \"&amp;\";");
    // Exported as they are, then cleaned by the real cleaner...
    ASSERT_EQ(Convert({"--to", "html", "--no-clean", a, b}).status, 0);
    const std::vector<std::string> expected = RealCleaner({Path("a.html"), Path("b.html")});
    // ...and by the command.
    const CliResult r = Convert({"--to", "html", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(Path("a.html")), expected[0]);
    EXPECT_EQ(ReadFile(Path("b.html")), expected[1]);
    EXPECT_FALSE(fs::exists(Path("data/err.txt")));

    // A batch whose second entry's source is gone but whose page of the run
    // above is still there: that page is cleaned again by the real cleaner,
    // as before.
    const std::string again = RealCleaner({Path("b.html")})[0];
    fs::remove(b);
    const CliResult batch = Convert({"--to", "html", a, b});
    EXPECT_EQ(batch.status, 1);  // the missing source is reported
    EXPECT_EQ(ReadFile(Path("a.html")), expected[0]);
    EXPECT_EQ(ReadFile(Path("b.html")), again);
}

}  // namespace
}  // namespace lumetra
