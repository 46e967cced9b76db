// README.md carries the option lists of the option table, and the manual
// page of lumetra-cli its command sections, between marker lines;
// scripts/update-option-lists rewrites them from the table.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "cli/options.h"
#include "run_cli.h"
#include "support/temp_dir.h"

namespace lumetra::cli {
namespace {

// The marked blocks of `text`, markers included, by their BEGIN line: each
// from a line starting with `begin` ("<!-- BEGIN lumetra-cli ") to the line
// that differs from it only in END for BEGIN.
std::map<std::string, std::string> MarkedBlocks(const std::string& text, const std::string& begin) {
    // Each key is a whole BEGIN line and each value runs from that line through its END marker, so
    // two texts compare block by block whatever lies between the blocks. A later block with the
    // same BEGIN line replaces an earlier one in the map.
    std::map<std::string, std::string> blocks;
    // The END marker is the BEGIN line with these five letters swapped for END at the same offset,
    // so a line such as "<!-- BEGIN lumetra-cli cat -->" is closed by "<!-- END lumetra-cli cat
    // -->".
    const std::size_t keyword = begin.find("BEGIN");
    std::size_t at = 0;
    while ((at = text.find(begin, at)) != std::string::npos) {
        const std::size_t lineEnd = text.find('\n', at);
        const std::string beginLine = text.substr(at, lineEnd - at);
        const std::string endMarker =
            beginLine.substr(0, keyword) + "END" + beginLine.substr(keyword + 5);
        // Searching from the end of the BEGIN line keeps the END marker from matching anything
        // before it.
        const std::size_t end = text.find(endMarker, lineEnd);
        if (end == std::string::npos) {
            // With no END marker after this point, none can close a later block either, so the
            // scan stops. The placeholder differs from any generated block, so the comparison
            // reports it.
            blocks[beginLine] = "(no end marker)";
            break;
        }
        blocks[beginLine] = text.substr(at, end + endMarker.size() - at);
        // Resuming at the END marker skips the block's inside, so a BEGIN line quoted within a
        // block is not read as a new block.
        at = end;
    }
    return blocks;
}

// An HTML comment, which Markdown renders as nothing.
const std::string kReadmeMarker = "<!-- BEGIN lumetra-cli ";
// The roff comment request .\" with its backslash escaped for C++, so the marker lines do not
// print in the manual page.
const std::string kManualMarker = ".\\\" BEGIN lumetra-cli ";
const std::string kManualPage = std::string(LUMETRA_SOURCE_DIR) + "/docs/man/lumetra-cli.1";

TEST(ReadmeOptions, MatchTheOptionTable) {
    const std::string readme = testing::ReadFile(std::string(LUMETRA_SOURCE_DIR) + "/README.md");
    const auto documented = MarkedBlocks(readme, kReadmeMarker);
    const auto generated = MarkedBlocks(OptionsMarkdown(), kReadmeMarker);
    // One generated block per command in the table, so every command has a block to look for.
    ASSERT_EQ(generated.size(), CommandTable().size());
    for (const auto& [marker, block] : generated) {
        const auto it = documented.find(marker);
        // ASSERT rather than EXPECT, because the next line dereferences the iterator.
        ASSERT_NE(it, documented.end()) << "README.md lacks " << marker;
        EXPECT_EQ(it->second, block)
            << "README.md's options differ from the table; run scripts/update-option-lists";
    }
    // Catches README blocks that no generated block matches, such as one for a command outside the
    // table.
    EXPECT_EQ(documented.size(), generated.size());
}

// The printed `help --markdown` text must equal OptionsMarkdown byte for byte, so what the program
// shows and what the README carries are the same text.
TEST(ReadmeOptions, TheProgramPrintsTheSameLists) {
    const testing::TempDir dir;
    const testing::CliResult r = testing::RunCli({"help", "--markdown"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, OptionsMarkdown());
}

TEST(ManualPage, TheCommandSectionsMatchTheOptionTable) {
    const auto documented = MarkedBlocks(testing::ReadFile(kManualPage), kManualMarker);
    const auto generated = MarkedBlocks(CommandsRoff(), kManualMarker);
    // Same scheme as for the README, with roff comment markers and the manual page.
    ASSERT_EQ(generated.size(), CommandTable().size());
    for (const auto& [marker, block] : generated) {
        const auto it = documented.find(marker);
        ASSERT_NE(it, documented.end()) << "docs/man/lumetra-cli.1 lacks " << marker;
        EXPECT_EQ(it->second, block) << "docs/man/lumetra-cli.1's commands differ from the "
                                        "table; run scripts/update-option-lists";
    }
    EXPECT_EQ(documented.size(), generated.size());

    // The program's `help --roff` output must equal the generated roff exactly.
    const testing::TempDir dir;
    const testing::CliResult r = testing::RunCli({"help", "--roff"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CommandsRoff());
}

// Both pages format without a warning, and what man shows of an option
// keeps its hyphens as typed.
TEST(ManualPage, BothPagesFormatCleanly) {
    LUMETRA_REQUIRE_TOOL("groff", "to format the manual pages (Debian package groff-base)");
    const testing::TempDir dir;
    // SCOPED_TRACE names the page in any failure inside the loop.
    for (const char* page : {"lumetra-cli.1", "lumetra.1"}) {
        SCOPED_TRACE(page);
        const std::string path = std::string(LUMETRA_SOURCE_DIR) + "/docs/man/" + page;
        // -ww turns on every groff warning, so any warning lands in r.err and fails the empty
        // check. -P-cbou has grotty print plain characters without escape sequences or
        // overstriking, so plain substring searches work.
        const testing::CliResult r =
            testing::RunProgram("groff", {"-man", "-ww", "-Tutf8", "-P-cbou", path}, dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Finding the SEE ALSO heading shows the page was formatted at least through that section.
        EXPECT_NE(r.out.find("SEE ALSO"), std::string::npos);
    }
    // -rLL=200n widens the line to 200 ens so the long synopsis is not broken and can be found in
    // one piece. -ww is left out because only the rendered text matters here.
    const testing::CliResult r = testing::RunProgram(
        "groff", {"-man", "-Tutf8", "-P-cbou", "-rLL=200n", kManualPage}, dir.Path());
    // An ASCII "--" is searched for, so an option rendered with typographic hyphens would not
    // match.
    EXPECT_NE(r.out.find("--max-input-size SIZE"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lumetra-cli convert --to FORMAT [OPTION...] [-o OUT] FILE..."),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace lumetra::cli
