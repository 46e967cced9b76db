// README.md carries the option lists of the option table between marker
// lines; scripts/update-readme-options rewrites them from the table.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "cli/options.h"
#include "run_cli.h"
#include "support/temp_dir.h"

namespace lumetra::cli {
namespace {

// The marked blocks of `text`, markers included, by their BEGIN line.
std::map<std::string, std::string> MarkedBlocks(const std::string& text) {
    std::map<std::string, std::string> blocks;
    std::size_t at = 0;
    while ((at = text.find("<!-- BEGIN lumetra-cli ", at)) != std::string::npos) {
        const std::size_t lineEnd = text.find('\n', at);
        const std::string begin = text.substr(at, lineEnd - at);
        const std::string endMarker = "<!-- END" + begin.substr(std::string("<!-- BEGIN").size());
        const std::size_t end = text.find(endMarker, lineEnd);
        if (end == std::string::npos) {
            blocks[begin] = "(no end marker)";
            break;
        }
        blocks[begin] = text.substr(at, end + endMarker.size() - at);
        at = end;
    }
    return blocks;
}

TEST(ReadmeOptions, MatchTheOptionTable) {
    const std::string readme = testing::ReadFile(std::string(LUMETRA_SOURCE_DIR) + "/README.md");
    const auto documented = MarkedBlocks(readme);
    const auto generated = MarkedBlocks(OptionsMarkdown());
    ASSERT_EQ(generated.size(), CommandTable().size());
    for (const auto& [marker, block] : generated) {
        const auto it = documented.find(marker);
        ASSERT_NE(it, documented.end()) << "README.md lacks " << marker;
        EXPECT_EQ(it->second, block)
            << "README.md's options differ from the table; run scripts/update-readme-options";
    }
    EXPECT_EQ(documented.size(), generated.size());
}

TEST(ReadmeOptions, TheProgramPrintsTheSameLists) {
    const testing::TempDir dir;
    const testing::CliResult r = testing::RunCli({"help", "--markdown"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, OptionsMarkdown());
}

}  // namespace
}  // namespace lumetra::cli
